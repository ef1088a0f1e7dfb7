#pragma once

#include <QString>

// The upload list's column captions, flags and messages, as operators know them.
namespace row_texts {
inline const QString dateColumn = QStringLiteral("촬영 일자");
inline const QString invoiceNoColumn = QStringLiteral("송장번호");
inline const QString fileNameColumn = QStringLiteral("파일명");
inline const QString uploadYNColumn = QStringLiteral("업로드여부");
inline const QString messageColumn = QStringLiteral("메세지");
inline const QString flagNotSent = QStringLiteral("N");
inline const QString flagSent = QStringLiteral("Y");
inline const QString notYetUploaded = QStringLiteral("업로드 진행전");
inline const QString uploaded = QStringLiteral("업로드 완료");
inline const QString fileMissing = QStringLiteral("파일없음");
// The message of a clip that did not get through, followed by the reason.
inline const QString sendFailed = QStringLiteral("전송 실패 : ");
// The message of a clip that was chosen settled but is being written again when its turn comes:
// it is sent in a later pass.
inline const QString stillRecording = QStringLiteral("녹화 중");
// Over a sent clip's row: when the server took it, and the SHA-256 of the bytes it got.
inline const QString uploadProof = QStringLiteral("전송 시각 %1\nSHA-256 %2");
} // namespace row_texts
