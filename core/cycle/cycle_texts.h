#pragma once

#include <QString>

// What the history pane says about work.
namespace cycle_texts {
inline const QString noRecordingsRoot = QStringLiteral("경로를 찾을수 없습니다");
inline const QString noUploadAddress = QStringLiteral("전송 주소 획득에 실패했습니다");
inline const QString passStarts = QStringLiteral("전송 시작");
inline const QString passDone = QStringLiteral("전송 완료");
inline const QString stoppedBySignal = QStringLiteral("작업중지 신호에의한 작업 종료");
// After a work pass in which uploads failed: their count, then the last reason.
inline const QString uploadsFailed = QStringLiteral("전송 실패 %1건 : ");
// Recordings the next day's purge will delete unsent: their count, then the day as yyyy-mm-dd.
inline const QString recordingsAtRisk = QStringLiteral("미전송 영상 %1건이 곧 삭제됩니다 : ");
// The status line at the bottom of the window.
inline const QString statusUnsent = QStringLiteral("전송 대기 %1건");
inline const QString statusUnsentUnknown = QStringLiteral("전송 대기 -");
inline const QString statusLastUpload = QStringLiteral("최근 업로드 ");
inline const QString statusNoUpload = QStringLiteral("최근 업로드 없음");
inline const QString statusLastFailure = QStringLiteral("최근 실패 ");
inline const QString statusLedgerUnwritable = QStringLiteral("업로드 기록 저장 불가");
} // namespace cycle_texts
