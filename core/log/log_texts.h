#pragma once

#include <QString>

// Prefixes of the operation log's entries; each entry goes on with the failure text.
namespace log_texts {
inline const QString fileName = QStringLiteral("cctv_upload.log");
inline const QString addressSetupFailed = QStringLiteral("데이터 설정 실패 : ");
inline const QString settingsReadFailed = QStringLiteral("INI 획득 오류 : ");
// A bandwidth cap in the settings that is not a whole number: uploads go uncapped.
inline const QString speedLimitIgnored = QStringLiteral("전송 속도 제한 무시 : ");
inline const QString folderListFailed = QStringLiteral("폴더 목록 획득 오류 : ");
inline const QString fileListFailed = QStringLiteral("파일 목록 획득 오류 : ");
inline const QString uploadListFailed = QStringLiteral("업로드 목록 등록 실패 : ");
inline const QString oldFolderDeleteFailed = QStringLiteral("과거폴더 삭제중 오류 : ");
inline const QString oldFileDeleteFailed = QStringLiteral("과거파일 삭제중 오류 : ");
// Follows the number of failed deletions: "N건".
inline const QString countUnit = QStringLiteral("건");
// Entries of a day folder that are not regular files (pipes, sockets, devices, dead links).
inline const QString notRecordingsSkipped = QStringLiteral("녹화 파일이 아닌 항목 제외 : ");
// A day-named entry of the recordings root that is a symbolic link: the purge leaves it alone.
inline const QString linkedDayFolderKept = QStringLiteral("링크된 날짜 폴더는 삭제하지 않음 : ");
// A recording whose name no ledger line can hold, sent and recorded under its escaped name.
inline const QString escapedNameSent = QStringLiteral("파일명 변환 전송 : ");
// A clip the server never got, deleted past retention to keep the free-space floor: its path.
inline const QString unsentDeletedForRoom = QStringLiteral("여유 공간 확보로 미전송 영상 삭제 : ");
// A day left out of the deletions for room because its ledger could not be read.
inline const QString roomLedgerUnread = QStringLiteral("여유 공간 확보 중 기록 파일 읽기 실패 : ");
// A free-space floor in the settings that is not a whole number: the default floor holds.
inline const QString freeSpaceFloorIgnored = QStringLiteral("여유 공간 하한 무시(기본값 사용) : ");
// The free space of the recordings volume could not be told: the recordings root.
inline const QString freeSpaceUnknown = QStringLiteral("여유 공간 확인 실패 : ");
// The way requests go from now on: through which proxy, from which setting, or directly.
inline const QString routeChanged = QStringLiteral("연결 경로 : ");
inline const QString listUpdateFailed = QStringLiteral("목록 갱신 실패 : ");
// Shown in the history pane when the log itself cannot be written, with the entry it lost.
inline const QString logWriteFailed = QStringLiteral("로그 기록 실패 : ");
} // namespace log_texts
