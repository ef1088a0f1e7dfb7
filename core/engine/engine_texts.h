#pragma once

#include <QString>

// What the history pane says about work.
namespace engine_texts {
inline const QString noRecordingsRoot = QStringLiteral("경로를 찾을수 없습니다");
inline const QString noUploadAddress = QStringLiteral("전송 주소 획득에 실패했습니다");
inline const QString passStarts = QStringLiteral("전송 시작");
inline const QString passDone = QStringLiteral("전송 완료");
inline const QString searchNotFound = QStringLiteral("검색 결과 없음 : ");
inline const QString searchWhileWorking = QStringLiteral("작업 중에는 다른 날짜를 찾지 않습니다");
inline const QString stoppedBySignal = QStringLiteral("작업중지 신호에의한 작업 종료");
// After a work pass in which uploads failed: their count, then the last reason.
inline const QString uploadsFailed = QStringLiteral("전송 실패 %1건 : ");
// The wall clock is in doubt: nothing is deleted by age. Goes on with one of the reasons below.
inline const QString clockInDoubt = QStringLiteral("시계 이상, 보관 기간 삭제 멈춤 : ");
inline const QString clockSteppedAhead = QStringLiteral("시계가 %1분 앞으로 이동했습니다");
inline const QString clockSteppedBack = QStringLiteral("시계가 %1분 뒤로 이동했습니다");
// The servers' Date says otherwise, by this many minutes.
inline const QString clockAheadOfServers = QStringLiteral("시계가 서버보다 %1분 빠릅니다");
inline const QString clockBehindServers = QStringLiteral("시계가 서버보다 %1분 느립니다");
// Today, then the newest day already worked, both as yyyy-mm-dd.
inline const QString clockBeforeWorkedDay = QStringLiteral("오늘(%1)이 이미 작업한 날(%2)보다 이전입니다");
// Clips not sent on a day past retention, kept until the server has them: the day as yyyy-mm-dd,
// then the count.
inline const QString keptPastRetention = QStringLiteral("보관 기간이 지난 미전송 영상 보존 : %1 : %2건");
// After a pass deleted clips to keep the free-space floor: their count, their bytes, and what the
// volume gained as measured.
inline const QString roomMade =
    QStringLiteral("여유 공간 확보 : 영상 %1건 삭제 (%2 바이트), 실제 확보 %3 바이트");
// The log could not name an unsent clip before its deletion, so none went.
inline const QString roomUnsentKeptUnlogged =
    QStringLiteral("여유 공간 부족 : 작업 기록을 쓸 수 없어 미전송 영상을 삭제하지 않았습니다");
// Under the floor with nothing left that may be deleted: free and floor, in megabytes.
inline const QString roomShort = QStringLiteral("여유 공간 부족 : 남은 공간 %1 MB, 하한 %2 MB");
} // namespace engine_texts
