#pragma once

#include <QString>

// The upload list's flags and messages, as operators know them.
namespace recordings_texts {
inline const QString flagNotSent = QStringLiteral("N");
inline const QString flagSent = QStringLiteral("Y");
inline const QString notYetUploaded = QStringLiteral("업로드 진행전");
inline const QString uploaded = QStringLiteral("업로드 완료");
inline const QString fileMissing = QStringLiteral("파일없음");
} // namespace recordings_texts
