/*
 * Tests OperationLog against a second copy of the same log that LineListFile reads whole, adds one
 * line to and writes back whole, and requires the two files to match byte for byte after every
 * entry. The data rows cover byte-order marks, UTF-16 in both byte orders, bytes in the locale
 * encoding, mixed line breaks and a missing or empty file. The inode shows whether an entry was
 * appended in place or the file was replaced. The other tests check that an append cut short by a
 * file size limit leaves the log as it was and reports to History. They also check that a missing
 * home folder reports every lost entry there without creating any file.
 */
#include "log/line_list_file.h"
#include "log/operation_log.h"
#include "log_tests.h"
#include "platform/platform.h"
#include "test_system.h"

#include <QDir>
#include <QSignalSpy>
#include <QStringConverter>
#include <QTemporaryDir>
#include <QTest>

using namespace logs;
using namespace Qt::Literals::StringLiterals;

namespace {

// Rows put these in front of text encoded without a mark, so the log starts with the named mark;
// since both copies must come out equal, OperationLog has to treat the mark as LineListFile does.
const QByteArray utf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");
const QByteArray utf16leMark = QByteArrayLiteral("\xFF\xFE");
const QByteArray utf16beMark = QByteArrayLiteral("\xFE\xFF");

// The encoder is built with default flags, so it adds no mark; the rows add one themselves where
// they want it.
QByteArray encoded(QStringConverter::Encoding encoding, const QString& text) {
    return QStringEncoder(encoding).encode(text);
}

// A station's log folder, and the same log kept beside it the way it has always been written:
// read whole, one line appended, written back whole.
class LogPair {
public:
    // The clock is fixed, so both copies get the same entry prefix whichever of them is written
    // first.
    LogPair()
        : m_paths(m_dir.path()), m_history([] { return QDateTime(QDate(2026, 12, 13), QTime(9, 8, 7)); }) {
        // OperationLog writes into the log subfolder, which must exist;
        // missingFolderReportsInHistory shows what happens when it does not.
        QDir(m_dir.path()).mkpath(u"log"_s);
    }

    QString path() const { return m_paths.logFile(u"cctv_upload.log"_s); }
    QString referencePath() const { return m_dir.filePath(u"reference.log"_s); }
    OperationLog& log() { return m_log; }
    common::History& history() { return m_history; }

    // A nullopt leaves both files absent and counts as success; otherwise both start from the same
    // bytes.
    bool start(const std::optional<QByteArray>& bytes) {
        return !bytes || (writeBytes(path(), *bytes) && writeBytes(referencePath(), *bytes));
    }
    // Another program appending to the log, done to both copies alike.
    bool changeOutside(const QByteArray& added) {
        return appendBytes(path(), added) && appendBytes(referencePath(), added);
    }

    // Both copies get the entry; false when the reference could not be written.
    bool write(const QString& message) {
        m_log.write(u"cctv_upload.log"_s, message);
        LineListFile reference;
        // A missing reference is left for LineListFile to start empty, as the log itself starts on
        // the missing-file row.
        if (QFile::exists(referencePath()) && !reference.load(referencePath()))
            return false;
        // The prefix comes from the same History that m_log was given, so the two lines agree.
        reference.append(common::logEntryPrefix(m_history.now()) + message);
        return reference.save(referencePath()).ok();
    }

    // 0 when the file has no stamp.
    quint64 inode() const {
        const auto version = platform::fileStamp(platform::nativePath(path()));
        return version ? version->inode : 0;
    }

private:
    static bool appendBytes(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
    }

    // Members are built in declaration order: m_paths needs m_dir's path, and m_log needs m_paths
    // and m_history, so this order must be kept.
    QTemporaryDir m_dir;
    common::HomePaths m_paths;
    common::History m_history;
    OperationLog m_log{m_paths, m_history};
};

} // namespace

class OperationLogTest : public QObject {
    Q_OBJECT

private slots:
    void entriesMatchWholeRewrite_data();
    void entriesMatchWholeRewrite();
    void failedAppendLeavesLogWhole();
    void missingFolderReportsInHistory();
};

void OperationLogTest::entriesMatchWholeRewrite_data() {
    QTest::addColumn<std::optional<QByteArray>>("before");
    QTest::addColumn<QByteArray>("changedOutside");

    // Two CRLF lines, the first shaped like a dated entry and holding Korean text, so the
    // re-encoded rows carry non-ASCII characters through.
    const QString lines = u"2026.12.12 23:59:59 : 목록 갱신 실패 : 가\r\nold\r\n"_s;
    const std::optional<QByteArray> missing;
    QTest::newRow("missing file") << missing << QByteArray();
    QTest::newRow("empty file") << std::optional(QByteArray()) << QByteArray();
    QTest::newRow("utf-8 mark only") << std::optional(utf8Mark) << QByteArray();
    QTest::newRow("utf-8 with mark") << std::optional(utf8Mark + lines.toUtf8()) << QByteArray();
    // Bytes with no mark that are not valid UTF-8; the log must read and write them the same way
    // LineListFile does.
    QTest::newRow("locale, no mark, euc-kr bytes")
        << std::optional(QByteArrayLiteral("\xB0\xA1 old\r\n")) << QByteArray();
    QTest::newRow("utf-16 le with mark")
        << std::optional(utf16leMark + encoded(QStringConverter::Utf16LE, lines)) << QByteArray();
    QTest::newRow("utf-16 be with mark")
        << std::optional(utf16beMark + encoded(QStringConverter::Utf16BE, lines)) << QByteArray();
    QTest::newRow("last line without a break") << std::optional(utf8Mark + "a\r\nb"_ba) << QByteArray();
    QTest::newRow("lf and cr breaks") << std::optional("a\nb\rc\n"_ba) << QByteArray();
    // A trailing byte that cannot complete a UTF-16 unit; both copies must handle it identically.
    QTest::newRow("utf-16 le, odd byte at the end")
        << std::optional(utf16leMark + encoded(QStringConverter::Utf16LE, u"a\r\nb"_s) + 'X') << QByteArray();

    // From here on, rows change the file between the second and third entries; the earlier rows
    // leave changedOutside empty, which skips that step.
    QTest::newRow("another program adds a line without a break")
        << std::optional(utf8Mark + lines.toUtf8()) << "edited"_ba;
    QTest::newRow("another program adds lf lines") << std::optional(QByteArray()) << "x\ny\n"_ba;
    QTest::newRow("another program adds utf-16 bytes to a utf-16 log")
        << std::optional(utf16leMark) << encoded(QStringConverter::Utf16LE, u"외부\n"_s);
}

// Each entry leaves the log byte for byte as reading it whole, adding the line and writing it back
// whole would; past the first entry of a run, an unchanged log is added to in place.
void OperationLogTest::entriesMatchWholeRewrite() {
    QFETCH(std::optional<QByteArray>, before);
    QFETCH(QByteArray, changedOutside);

    LogPair pair;
    QVERIFY(pair.start(before));
    QVERIFY(pair.write(u"데이터 설정 실패 : REST request failed: 첫째"_s));
    QCOMPARE(readBytes(pair.path()), readBytes(pair.referencePath()));

    // Taken after the first entry, which may replace the file; the second entry must then append
    // in place and keep this inode.
    const quint64 inode = pair.inode();
    QVERIFY(pair.write(u"INI 획득 오류 : 둘째 \u00E9"_s));
    QCOMPARE(readBytes(pair.path()), readBytes(pair.referencePath()));
    QCOMPARE(pair.inode(), inode);

    if (!changedOutside.isEmpty())
        QVERIFY(pair.changeOutside(changedOutside));
    QVERIFY(pair.write(u"셋째"_s));
    QCOMPARE(readBytes(pair.path()), readBytes(pair.referencePath()));
    // An outside change must make the third entry replace the file, giving a new inode; with no
    // change it must append in place.
    QCOMPARE(pair.inode() == inode, changedOutside.isEmpty());
}

void OperationLogTest::failedAppendLeavesLogWhole() {
    // Needs a process file size limit so that the append can fail partway.
    if (const char* why = test_system::whyNoFileSizeLimit())
        QSKIP(why);
    LogPair pair;
    QVERIFY(pair.start(utf8Mark + "old\r\n"_ba));
    QVERIFY(pair.write(u"first"_s));
    const QByteArray whole = readBytes(pair.path());

    QSignalSpy history(&pair.history(), &common::History::lineAdded);
    {
        // Room for five more bytes, fewer than the message alone, so the append cannot complete;
        // the scope lifts the limit before the checks.
        const test_system::FileSizeLimit limit(whole.size() + 5);
        pair.log().write(u"cctv_upload.log"_s, u"cut short"_s);
    }
    // The file must be back to its bytes from before the failed append, not cut at the limit.
    QCOMPARE(readBytes(pair.path()), whole);
    // The failed write adds two History lines; the second reports the failure and ends with the
    // lost message.
    QCOMPARE(history.size(), 2);
    QVERIFY(history.at(1).at(0).toString().startsWith(u"로그 기록 실패 : "_s));
    QVERIFY(history.at(1).at(0).toString().endsWith(u" : cut short"_s));

    // A later entry still matches the reference, which never got the lost one.
    QVERIFY(pair.write(u"after"_s));
    QCOMPARE(readBytes(pair.path()), readBytes(pair.referencePath()));
}

void OperationLogTest::missingFolderReportsInHistory() {
    QTemporaryDir dir;
    // The home folder itself does not exist, so its log subfolder does not either.
    const common::HomePaths paths(dir.filePath(u"no home"_s));
    common::History history([] { return QDateTime(QDate(2026, 12, 13), QTime(9, 8, 7)); });
    QSignalSpy lines(&history, &common::History::lineAdded);
    OperationLog log(paths, history);
    log.write(u"cctv_upload.log"_s, u"lost"_s);
    log.write(u"cctv_upload.log"_s, u"lost again"_s);
    // Each write adds two lines, so the repeat failure is reported again, not just once.
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.at(3).at(0).toString().startsWith(u"로그 기록 실패 : "_s));
    // OperationLog must not create the folder or the file in order to write.
    QVERIFY(!QFile::exists(paths.logFile(u"cctv_upload.log"_s)));
}

// Returns the number of failed test functions, which main adds to the other suite's count.
int runOperationLogTests(int argc, char** argv) {
    OperationLogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "operation_log_test.moc"
