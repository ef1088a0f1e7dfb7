#pragma once

#include <QString>

// What the history pane says about work.
namespace cycle_texts {
inline const QString noRecordingsRoot = QStringLiteral("경로를 찾을수 없습니다");
inline const QString noUploadAddress = QStringLiteral("전송 주소 획득에 실패했습니다");
inline const QString passStarts = QStringLiteral("전송 시작");
inline const QString passDone = QStringLiteral("전송 완료");
inline const QString searchNotFound = QStringLiteral("검색 결과 없음 : ");
inline const QString searchWhileWorking = QStringLiteral("작업 중에는 다른 날짜를 찾지 않습니다");
inline const QString stoppedBySignal = QStringLiteral("작업중지 신호에의한 작업 종료");
// After a work pass in which uploads failed: their count, then the last reason.
inline const QString uploadsFailed = QStringLiteral("전송 실패 %1건 : ");
// Recordings the next day's purge will delete unsent: their count, then the day as yyyy-mm-dd.
inline const QString recordingsAtRisk = QStringLiteral("미전송 영상 %1건이 곧 삭제됩니다 : ");
} // namespace cycle_texts
