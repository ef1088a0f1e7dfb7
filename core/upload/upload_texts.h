#pragma once

#include <QString>

// What the upload pass tells the operator.
namespace upload_texts {
inline const QString ledgerNotSaved = QStringLiteral("업로드 기록 저장 실패 : ");
inline const QString ledgerNotRead = QStringLiteral("업로드 기록 읽기 실패 : ");
// Follows the file name, without a blank, on the history line of each upload.
inline const QString uploadedSuffix = QStringLiteral("업로드");
} // namespace upload_texts
