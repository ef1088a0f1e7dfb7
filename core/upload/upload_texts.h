#pragma once

#include <QString>

// What the upload pass tells the operator.
namespace upload_texts {
inline const QString ledgerNotSaved = QStringLiteral("업로드 기록 저장 실패 : ");
inline const QString ledgerNotRead = QStringLiteral("업로드 기록 읽기 실패 : ");
// Follows the file name, without a blank, on the history line of each upload.
inline const QString uploadedSuffix = QStringLiteral("업로드");
// The row's message for a recording that did not get through, followed by the reason.
inline const QString sendFailed = QStringLiteral("전송 실패 : ");
// Reasons of a failed upload that no server gave.
inline const QString fileBeingWritten = QStringLiteral("녹화 중인 파일");
inline const QString fileNotOpened = QStringLiteral("파일 열기 실패");
inline const QString fileChangedWhileSent = QStringLiteral("전송 중 파일 변경");
} // namespace upload_texts
