#pragma once

#include <QString>

// What the operation log says about the metrics file.
namespace metrics_texts {
// The file could not be replaced, followed by its path and the reason.
inline const QString saveFailed = QStringLiteral("메트릭 파일 저장 실패 : ");
} // namespace metrics_texts
