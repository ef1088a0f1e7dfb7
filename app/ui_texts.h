#pragma once

#include <QString>

// Captions of the window, as operators know them.
namespace ui_texts {
inline const QString windowTitle = QStringLiteral("영상 업로드");
inline const QString alreadyRunning = QStringLiteral("영상 업로드가 이미 실행 중입니다.");
inline const QString autoStartAlreadyRunning = QStringLiteral("자동 시작 취소 : 이미 실행 중입니다");
inline const QString closedForInstall = QStringLiteral("설치 프로그램의 요청으로 종료합니다");
inline const QString uploadListGroup = QStringLiteral("업로드 리스트");
inline const QString settingsGroup = QStringLiteral("설정 정보");
inline const QString savePathLabel = QStringLiteral("영상 저장위치");
inline const QString retentionLabel = QStringLiteral("보관기한");
inline const QString maxKbpsLabel = QStringLiteral("전송 속도 제한");
inline const QString maxKbpsFormat = QStringLiteral("%1 KiB/s");
inline const QString noMaxKbps = QStringLiteral("제한 없음");
inline const QString loadSettingsButton = QStringLiteral("설정정보 불러오기");
inline const QString openDirButton = QStringLiteral("저장위치 열기");
inline const QString selectGroup = QStringLiteral("영상 목록 불러오기");
inline const QString dayLabel = QStringLiteral("촬영일자");
inline const QString searchLabel = QStringLiteral("송장번호 검색");
inline const QString loadVideoButton = QStringLiteral("저장된 영상 불러오기");
inline const QString selfUploadButton = QStringLiteral("영상 업로드");
inline const QString startButton = QStringLiteral("작업시작");
inline const QString stopButton = QStringLiteral("작업종료");
inline const QString markNotSentItem = QStringLiteral("상태변경(미전송)");
inline const QString viewRecordingItem = QStringLiteral("영상보기");
inline const QString openFolderItem = QStringLiteral("폴더 열기");
inline const QString passProgressFormat = QStringLiteral("전송 목록 %v / %m");
inline const QString fileProgressFormat = QStringLiteral("파일 전송 %p%");
inline const QString statusLineName = QStringLiteral("작업 상태");
// What a screen reader calls the history pane; kept as operators' tools know it.
inline const QString historyPaneName = QStringLiteral("cxMo_History");
// The status line: what is still to send, the last upload, the last failure.
inline const QString statusUnsent = QStringLiteral("전송 대기 %1건");
inline const QString statusUnsentUnknown = QStringLiteral("전송 대기 -");
inline const QString statusLastUpload = QStringLiteral("최근 업로드 ");
inline const QString statusNoUpload = QStringLiteral("최근 업로드 없음");
inline const QString statusLastFailure = QStringLiteral("최근 실패 ");
inline const QString statusLedgerUnwritable = QStringLiteral("업로드 기록 저장 불가");
// Of those still to send, the clips kept past retention until the server has them.
inline const QString statusKeptPastRetention = QStringLiteral("보관 기간 지난 미전송 %1건");
inline const QString statusClockInDoubt = QStringLiteral("시계 확인 필요(보관 기간 삭제 멈춤)");
inline const QString statusRoomShort = QStringLiteral("디스크 여유 공간 부족");
inline const QString statusStartFailed = QStringLiteral("시작 실패 : ");
inline const QString statusNextStartTry = QStringLiteral(" (다음 시도 %1)");
// What the engine is doing, first on the status line.
inline const QString stateWorkPass = QStringLiteral("작업 전송 중");
inline const QString stateUploadPass = QStringLiteral("영상 업로드 중");
inline const QString stateStopping = QStringLiteral("작업종료 대기 중 (전송 마무리)");
inline const QString stateClosing = QStringLiteral("종료 중");
// Commands pressed during a pass, carried out once it ends.
inline const QString stateCommandsWaiting = QStringLiteral("대기 중인 명령 %1건");
} // namespace ui_texts
