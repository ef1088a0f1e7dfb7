#pragma once

#include <QString>

// What the history pane says about work.
namespace cycle_texts {
inline const QString noRecordingsRoot = QStringLiteral("경로를 찾을수 없습니다");
inline const QString noUploadAddress = QStringLiteral("전송 주소 획득에 실패했습니다");
inline const QString passStarts = QStringLiteral("전송 시작");
inline const QString passDone = QStringLiteral("전송 완료");
inline const QString stoppedBySignal = QStringLiteral("작업중지 신호에의한 작업 종료");
} // namespace cycle_texts
