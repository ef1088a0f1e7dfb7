// The metrics file's text, byte for byte: what the exporters' text-file collectors are given on
// every system.
#include "metrics/exposition.h"

#include <QTest>
#include <QTimeZone>

using namespace metrics;

// Needed so Figures and WriteMoment can be data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(metrics::Figures)
Q_DECLARE_METATYPE(metrics::WriteMoment)

namespace {

// A fixed offset of 32400 seconds, so every time here turns into Unix time without a time zone
// database: 2026-12-13 08:00 here is 23:00 UTC the day before, 1797116400.
const QTimeZone seoul(9 * 3600);

// Only the figures every write carries, namely start time, version and working day; every other
// figure keeps its default, so the families that depend on whether a figure is set stay out of the
// text.
Figures freshStart() {
    Figures figures;
    figures.startedAt = QDateTime(QDate(2026, 12, 13), QTime(8, 0), seoul);
    figures.version = QStringLiteral("1.0.0");
    figures.workingDay = QDate(2026, 12, 13);
    return figures;
}

// Expected text for freshStart written at atStart. The counters show at zero, while the pending,
// at-risk, retention, oldest-clip, last-success, last-failure, last-pass and request-failure
// families are missing, because their figures were never set. Each family is a HELP line, a TYPE
// line and its samples, and every line ends in a single line feed. start_time_seconds 1797116400
// is 08:00 at +09:00, and working_day 20261213 is the date written as yyyymmdd.
const QByteArray freshStartText =
    "# HELP cctv_upload_working 1 while work runs, else 0.\n"
    "# TYPE cctv_upload_working gauge\n"
    "cctv_upload_working 0\n"
    "# HELP cctv_upload_closed 1 once the program was closed on purpose; the file then stays as it was "
    "left.\n"
    "# TYPE cctv_upload_closed gauge\n"
    "cctv_upload_closed 0\n"
    "# HELP cctv_upload_uptime_seconds Seconds the program has run, on the monotonic clock; the file is "
    "rewritten at least once a minute while it runs.\n"
    "# TYPE cctv_upload_uptime_seconds gauge\n"
    "cctv_upload_uptime_seconds 0\n"
    "# HELP cctv_upload_clock_in_doubt 1 while the wall clock is in doubt (it stepped, or stands "
    "before a day already worked); nothing is deleted by age then.\n"
    "# TYPE cctv_upload_clock_in_doubt gauge\n"
    "cctv_upload_clock_in_doubt 0\n"
    "# HELP cctv_upload_uploads_total Clips uploaded successfully since the "
    "program started.\n"
    "# TYPE cctv_upload_uploads_total counter\n"
    "cctv_upload_uploads_total 0\n"
    "# HELP cctv_upload_upload_failures_total Upload attempts that failed since "
    "the program started.\n"
    "# TYPE cctv_upload_upload_failures_total counter\n"
    "cctv_upload_upload_failures_total 0\n"
    "# HELP cctv_upload_bytes_total Bytes of clip files uploaded successfully "
    "since the program started.\n"
    "# TYPE cctv_upload_bytes_total counter\n"
    "cctv_upload_bytes_total 0\n"
    "# HELP cctv_upload_clips_deleted_for_room_total Settled clips deleted to keep the free-space "
    "floor since the program started.\n"
    "# TYPE cctv_upload_clips_deleted_for_room_total counter\n"
    "cctv_upload_clips_deleted_for_room_total 0\n"
    "# HELP cctv_upload_unsent_clips_deleted_for_room_total Of the clips deleted for room, those the "
    "server never got (past retention only).\n"
    "# TYPE cctv_upload_unsent_clips_deleted_for_room_total counter\n"
    "cctv_upload_unsent_clips_deleted_for_room_total 0\n"
    "# HELP cctv_upload_bytes_deleted_for_room_total Bytes of the clips deleted to keep the "
    "free-space floor since the program started.\n"
    "# TYPE cctv_upload_bytes_deleted_for_room_total counter\n"
    "cctv_upload_bytes_deleted_for_room_total 0\n"
    "# HELP cctv_upload_out_of_room 1 while the recordings volume is under its free-space floor with "
    "nothing more that may be deleted.\n"
    "# TYPE cctv_upload_out_of_room gauge\n"
    "cctv_upload_out_of_room 0\n"
    "# HELP cctv_upload_start_time_seconds Unix time at which the program "
    "started.\n"
    "# TYPE cctv_upload_start_time_seconds gauge\n"
    "cctv_upload_start_time_seconds 1797116400\n"
    "# HELP cctv_upload_working_day The day work runs on, as the number yyyymmdd of its day folder.\n"
    "# TYPE cctv_upload_working_day gauge\n"
    "cctv_upload_working_day 20261213\n"
    "# HELP cctv_upload_info The program's version, as a label.\n"
    "# TYPE cctv_upload_info gauge\n"
    "cctv_upload_info{version=\"1.0.0\"} 1\n";

// The moment of the first write, as the program started.
const WriteMoment atStart{0, QDateTime(QDate(2026, 12, 13), QTime(8, 0), seoul)};

} // namespace

// Checks the whole text byte for byte for several sets of figures, then checks how the version
// label value is escaped.
class ExpositionTest : public QObject {
    Q_OBJECT

private slots:
    // Figures not known yet are left out rather than given as zero, which the monitoring would take
    // for a value; counters start from zero.
    void text_data() {
        QTest::addColumn<Figures>("figures");
        QTest::addColumn<WriteMoment>("moment");
        QTest::addColumn<QByteArray>("text");
        // The baseline row; the later rows are built from freshStart or from this text.
        QTest::newRow("fresh start") << freshStart() << atStart << freshStartText;

        // Every figure is set, so every family appears, and the expected text fixes both the order
        // of the families and the position of the ones that are added only when set.
        Figures worked = freshStart();
        worked.working = true;
        worked.uploads = 3;
        worked.uploadFailures = 2;
        // 5 × 2^30; the text must carry all ten digits, 5368709120, with no wrap or rounding.
        worked.bytesUploaded = 5368709120; // beyond 32 bits
        worked.clipsPending = 4;
        worked.clipsAtRisk = 1;
        worked.clipsKeptPastRetention = 2;
        // Exactly one day before the start, so the timestamp is 1797116400 − 86400 = 1797030000.
        worked.oldestUnsentLastWrite = QDateTime(QDate(2026, 12, 12), QTime(8, 0), seoul);
        worked.clockInDoubt = true;
        worked.clipsDeletedForRoom = 7;
        worked.unsentClipsDeletedForRoom = 2;
        // 700 × 1048576 = 734003200, printed as a plain integer.
        worked.bytesDeletedForRoom = 734003200;
        worked.outOfRoom = true;
        // 09:15:30 is 4530 s after the 08:00 start, so 1797116400 + 4530 = 1797120930; lastFailure
        // at 09:14 is 4440 s after the start and gives 1797120840.
        worked.lastSuccess = QDateTime(QDate(2026, 12, 13), QTime(9, 15, 30), seoul);
        worked.lastFailure = QDateTime(QDate(2026, 12, 13), QTime(9, 14), seoul);
        // Unix time whatever the zone the moment is given in.
        worked.lastWorkPassEnd = QDateTime(QDate(2026, 12, 13), QTime(0, 16), QTimeZone::utc());
        // The text shows 20261212, so working_day follows this field and not the date of
        // startedAt.
        worked.workingDay = QDate(2026, 12, 12);
        // Listed transport first and proxy second, and the text keeps that order, one sample per
        // kind label, not sorted by name.
        worked.requestFailures = {{QStringLiteral("transport"), 1}, {QStringLiteral("proxy"), 4}};
        // The oldest clip not sent is aged by the station's clock as the file is written, 25 h 16 min.
        const WriteMoment later{4560, QDateTime(QDate(2026, 12, 13), QTime(9, 16), seoul)};
        // The moment's first field, 4560, becomes uptime_seconds (76 minutes). The age is the
        // moment's wall time minus oldestUnsentLastWrite: from 12-12 08:00 to 12-13 09:16 is 25 h
        // 16 min, or 90960 s. lastWorkPassEnd, 00:16 UTC, is 09:16 at +09:00 and gives 1797120960.
        // Request failures come right after upload failures, and the pending-to-last-pass block
        // sits between out_of_room and start_time.
        QTest::newRow("after work passes")
            << worked << later
            << QByteArray(
                   "# HELP cctv_upload_working 1 while work runs, else 0.\n"
                   "# TYPE cctv_upload_working gauge\n"
                   "cctv_upload_working 1\n"
                   "# HELP cctv_upload_closed 1 once the program was closed on purpose; the file then "
                   "stays as it was left.\n"
                   "# TYPE cctv_upload_closed gauge\n"
                   "cctv_upload_closed 0\n"
                   "# HELP cctv_upload_uptime_seconds Seconds the program has run, on the monotonic "
                   "clock; the file is rewritten at least once a minute while it runs.\n"
                   "# TYPE cctv_upload_uptime_seconds gauge\n"
                   "cctv_upload_uptime_seconds 4560\n"
                   "# HELP cctv_upload_clock_in_doubt 1 while the wall clock is in doubt (it stepped, or "
                   "stands "
                   "before a day already worked); nothing is deleted by age then.\n"
                   "# TYPE cctv_upload_clock_in_doubt gauge\n"
                   "cctv_upload_clock_in_doubt 1\n"
                   "# HELP cctv_upload_uploads_total Clips uploaded successfully since the program "
                   "started.\n"
                   "# TYPE cctv_upload_uploads_total counter\n"
                   "cctv_upload_uploads_total 3\n"
                   "# HELP cctv_upload_upload_failures_total Upload attempts that failed since the "
                   "program started.\n"
                   "# TYPE cctv_upload_upload_failures_total counter\n"
                   "cctv_upload_upload_failures_total 2\n"
                   "# HELP cctv_upload_request_failures_total Requests (address service and uploads) "
                   "that failed since the program started, by what failed: transport, tls, proxy (the "
                   "proxy unreachable, its sign-in or tunnel refused, its configuration script failing), "
                   "http_status (an answer of 400 or above) or redirect (an upload sent on without its "
                   "file, to a sign-in page).\n"
                   "# TYPE cctv_upload_request_failures_total counter\n"
                   "cctv_upload_request_failures_total{kind=\"transport\"} 1\n"
                   "cctv_upload_request_failures_total{kind=\"proxy\"} 4\n"
                   "# HELP cctv_upload_bytes_total Bytes of clip files uploaded successfully since the "
                   "program started.\n"
                   "# TYPE cctv_upload_bytes_total counter\n"
                   "cctv_upload_bytes_total 5368709120\n"
                   "# HELP cctv_upload_clips_deleted_for_room_total Settled clips deleted to keep the "
                   "free-space "
                   "floor since the program started.\n"
                   "# TYPE cctv_upload_clips_deleted_for_room_total counter\n"
                   "cctv_upload_clips_deleted_for_room_total 7\n"
                   "# HELP cctv_upload_unsent_clips_deleted_for_room_total Of the clips deleted for room, "
                   "those the "
                   "server never got (past retention only).\n"
                   "# TYPE cctv_upload_unsent_clips_deleted_for_room_total counter\n"
                   "cctv_upload_unsent_clips_deleted_for_room_total 2\n"
                   "# HELP cctv_upload_bytes_deleted_for_room_total Bytes of the clips deleted to keep the "
                   "free-space floor since the program started.\n"
                   "# TYPE cctv_upload_bytes_deleted_for_room_total counter\n"
                   "cctv_upload_bytes_deleted_for_room_total 734003200\n"
                   "# HELP cctv_upload_out_of_room 1 while the recordings volume is under its free-space "
                   "floor with nothing more that may be deleted.\n"
                   "# TYPE cctv_upload_out_of_room gauge\n"
                   "cctv_upload_out_of_room 1\n"
                   "# HELP cctv_upload_clips_pending Settled clips without a ledger line, working day "
                   "and catch-up days, as of the last work pass.\n"
                   "# TYPE cctv_upload_clips_pending gauge\n"
                   "cctv_upload_clips_pending 4\n"
                   "# HELP cctv_upload_clips_at_risk Clips pending that the next day's purge will "
                   "delete.\n"
                   "# TYPE cctv_upload_clips_at_risk gauge\n"
                   "cctv_upload_clips_at_risk 1\n"
                   "# HELP cctv_upload_clips_kept_past_retention Clips not sent on days past retention, "
                   "kept until the server has them, as of the last work pass.\n"
                   "# TYPE cctv_upload_clips_kept_past_retention gauge\n"
                   "cctv_upload_clips_kept_past_retention 2\n"
                   "# HELP cctv_upload_oldest_unsent_clip_timestamp_seconds Unix time of the last write "
                   "of the oldest clip not yet sent, as of the last work pass.\n"
                   "# TYPE cctv_upload_oldest_unsent_clip_timestamp_seconds gauge\n"
                   "cctv_upload_oldest_unsent_clip_timestamp_seconds 1797030000\n"
                   "# HELP cctv_upload_oldest_unsent_clip_age_seconds Seconds since the last write of "
                   "the oldest clip not yet sent, by the station's clock when the file was written.\n"
                   "# TYPE cctv_upload_oldest_unsent_clip_age_seconds gauge\n"
                   "cctv_upload_oldest_unsent_clip_age_seconds 90960\n"
                   "# HELP cctv_upload_last_success_timestamp_seconds Unix time of the last "
                   "successful upload.\n"
                   "# TYPE cctv_upload_last_success_timestamp_seconds gauge\n"
                   "cctv_upload_last_success_timestamp_seconds 1797120930\n"
                   "# HELP cctv_upload_last_failure_timestamp_seconds Unix time of the last failed "
                   "upload.\n"
                   "# TYPE cctv_upload_last_failure_timestamp_seconds gauge\n"
                   "cctv_upload_last_failure_timestamp_seconds 1797120840\n"
                   "# HELP cctv_upload_last_pass_timestamp_seconds Unix time at which the last work "
                   "pass ended.\n"
                   "# TYPE cctv_upload_last_pass_timestamp_seconds gauge\n"
                   "cctv_upload_last_pass_timestamp_seconds 1797120960\n"
                   "# HELP cctv_upload_start_time_seconds Unix time at which the program started.\n"
                   "# TYPE cctv_upload_start_time_seconds gauge\n"
                   "cctv_upload_start_time_seconds 1797116400\n"
                   "# HELP cctv_upload_working_day The day work runs on, as the number yyyymmdd of its "
                   "day folder.\n"
                   "# TYPE cctv_upload_working_day gauge\n"
                   "cctv_upload_working_day 20261212\n"
                   "# HELP cctv_upload_info The program's version, as a label.\n"
                   "# TYPE cctv_upload_info gauge\n"
                   "cctv_upload_info{version=\"1.0.0\"} 1\n");

        // Zeros that are set must show, unlike figures left unset: pending and at-risk both print
        // 0, while retention and oldest-clip stay out.
        Figures none = freshStart();
        none.clipsPending = 0;
        none.clipsAtRisk = 0;
        const QByteArray zeroPending =
            "# HELP cctv_upload_clips_pending Settled clips without a ledger line, "
            "working day and catch-up days, as of the last work pass.\n"
            "# TYPE cctv_upload_clips_pending gauge\n"
            "cctv_upload_clips_pending 0\n"
            "# HELP cctv_upload_clips_at_risk Clips pending that the next day's "
            "purge will delete.\n"
            "# TYPE cctv_upload_clips_at_risk gauge\n"
            "cctv_upload_clips_at_risk 0\n";
        // The two zero families go right before start_time, the same place they take in the full
        // text above.
        QByteArray zeroText = freshStartText;
        zeroText.insert(zeroText.indexOf("# HELP cctv_upload_start_time_seconds"), zeroPending);
        QTest::newRow("nothing pending") << none << atStart << zeroText;

        // The last write of a program closed on purpose says so, for a file that no longer changes.
        Figures closed = freshStart();
        closed.closed = true;
        // Only the closed gauge differs from the fresh start, so nothing else may change when the
        // program is closed on purpose.
        QTest::newRow("closed")
            << closed << atStart
            << QByteArray(freshStartText).replace("cctv_upload_closed 0\n", "cctv_upload_closed 1\n");
    }
    void text() {
        QFETCH(Figures, figures);
        QFETCH(WriteMoment, moment);
        QFETCH(QByteArray, text);
        // Compared as bytes, so any change in spacing, order, number format or line ending fails
        // the row.
        QCOMPARE(exposition(figures, moment), text);
    }

    // A label value holds any text; quotes, backslashes and line feeds must not end it early.
    void labelValues_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QByteArray>("label");
        QTest::newRow("plain") << QStringLiteral("1.0.0") << QByteArray("version=\"1.0.0\"");
        // A double quote is written as a backslash and a quote, so it does not end the value.
        QTest::newRow("double quote") << QStringLiteral("1.0\"rc") << QByteArray("version=\"1.0\\\"rc\"");
        // A backslash is doubled, so it cannot escape the closing quote.
        QTest::newRow("backslash") << QStringLiteral("1.0\\rc") << QByteArray("version=\"1.0\\\\rc\"");
        // A line feed is written as backslash and n, so the sample stays on one line.
        QTest::newRow("line feed") << QStringLiteral("1.0\nrc") << QByteArray("version=\"1.0\\nrc\"");
        // Non-ASCII text is not escaped; only the three characters above are.
        QTest::newRow("Korean") << QStringLiteral("1.0 시험")
                                << QByteArray("version=\"1.0 \xec\x8b\x9c\xed\x97\x98\"");
    }
    void labelValues() {
        QFETCH(QString, version);
        QFETCH(QByteArray, label);
        Figures figures = freshStart();
        figures.version = version;
        const QByteArray text = exposition(figures, atStart);
        // The info family comes last in the text, so its sample ends it; on failure the whole text
        // is printed.
        QVERIFY2(text.endsWith("cctv_upload_info{" + label + "} 1\n"), text.constData());
    }
};

// Builds a main for this test object that needs no GUI application.
QTEST_GUILESS_MAIN(ExpositionTest)
#include "exposition_test.moc"
