#pragma once

#include <QString>

// What the upload pass tells the operator.
namespace upload_texts {
inline const QString ledgerNotSaved = QStringLiteral("업로드 기록 저장 실패 : ");
inline const QString ledgerNotRead = QStringLiteral("업로드 기록 읽기 실패 : ");
// Follows the file name, without a blank, on the history line of each upload.
inline const QString uploadedSuffix = QStringLiteral("업로드");
// A clip whose MP4 boxes do not hold together is still sent; a log line and its row say so, with
// one of the reasons below.
inline const QString damagedClip = QStringLiteral("영상 손상 의심 : ");
inline const QString emptyClip = QStringLiteral("빈 파일");
inline const QString notMp4 = QStringLiteral("MP4 형식 아님");
inline const QString truncatedBox = QStringLiteral("잘린 상자");
inline const QString invalidBox = QStringLiteral("잘못된 상자");
inline const QString noMoov = QStringLiteral("moov 없음");
inline const QString clipNotRead = QStringLiteral("읽기 실패");
// Reasons of a failed upload that no server gave.
inline const QString fileNotOpened = QStringLiteral("파일 열기 실패");
inline const QString fileChangedWhileSent = QStringLiteral("전송 중 파일 변경");
// The server answered the upload with a redirect that would send it on without the file (a sign-in
// page, say): %1 the answer's status line, %2 where it leads.
inline const QString redirectDroppedFile = QStringLiteral("파일 없이 다른 주소로 넘겨짐 (%1 → %2)");
// The server told the SHA-256 of what it stored, and it is not that of the bytes sent: %1 sent, %2 told.
inline const QString storedDigestDiffers = QStringLiteral("서버에 저장된 내용이 다름 (보냄 %1, 서버 %2)");
// A day's upload record no longer holds together from that line on.
inline const QString recordBroken = QStringLiteral("업로드 이력 손상 : ");
} // namespace upload_texts
