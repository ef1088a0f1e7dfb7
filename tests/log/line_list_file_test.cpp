/*
 * Tests LineListFile, a text file held as a list of lines, on load and on save. The checks cover
 * several rules. The encoding is taken from a byte-order mark or else the locale. Breaks of any
 * kind are read and written back as CRLF. Lines that do not decode keep their bytes unless
 * changed. The case-insensitive name=value lookup must agree with a plain scan. Each test writes
 * raw bytes, loads them, may change lines with setValue or append, saves, and compares the raw
 * bytes written. The failure tests check that a failed load leaves no lines and that a failed save
 * keeps the old file, leaves no extra file, and names the path.
 */
#include "log/line_list_file.h"
#include "log_tests.h"
#include "test_system.h"

#include <QDir>
#include <QStringConverter>
#include <QTemporaryDir>
#include <QTest>

using namespace logs;

// Registered so that TextEncoding can be a column in the data tables.
Q_DECLARE_METATYPE(TextEncoding)

using namespace Qt::Literals::StringLiterals;

namespace {

// QStringEncoder without the WriteBom flag writes no mark, so the rows add the mark themselves.
QByteArray utf16le(const QString& text) {
    return QStringEncoder(QStringConverter::Utf16LE).encode(text);
}

QByteArray utf16be(const QString& text) {
    return QStringEncoder(QStringConverter::Utf16BE).encode(text);
}

// The byte-order marks for UTF-8, UTF-16 LE and UTF-16 BE, in that order.
const QByteArray utf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");
const QByteArray utf16leMark = QByteArrayLiteral("\xFF\xFE");
const QByteArray utf16beMark = QByteArrayLiteral("\xFE\xFF");

QStringList linesOf(const LineListFile& file) {
    return file.lines();
}

// The lookup rule spelled out the slow way, to hold the index against.
QString scanValue(const LineListFile& file, const QString& name) {
    // Case-folds the name plus '=' and compares it with the same-length start of each line, so the
    // first match wins. For example, name a against a=b=c and then A=B=d gives b=c. An absent name
    // gives an empty string, the same as an empty value.
    const QString wanted = (name + u'=').toCaseFolded();
    for (const QString& line : file.lines()) {
        if (line.left(wanted.size()).toCaseFolded() == wanted)
            return line.mid(wanted.size());
    }
    return {};
}

} // namespace

class LineListFileTest : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void newFileGetsLocaleEncoding_data();
    void newFileGetsLocaleEncoding();
    void unchangedLinesKeepTheirBytes_data();
    void unchangedLinesKeepTheirBytes();
    void valueLookup_data();
    void valueLookup();
    void setValue_data();
    void setValue();
    void largeIndexAgreesWithScan();
    void saveLeavesNoTemporaryFile();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void saveIntoMissingFolderFails();
    void loadFailures_data();
    void loadFailures();

private:
    // One temporary folder serves the whole run; rows reuse file names in it and overwrite them.
    QTemporaryDir m_dir;
};

void LineListFileTest::roundTrip_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("written");

    const QStringList korean{u"가_1.mp4=1"_s, u"b=2"_s};
    const QString crlf = u"가_1.mp4=1\r\nb=2\r\n"_s;
    // Each row gives the raw bytes in, the encoding load must detect, the lines, and the bytes
    // save must write. A marked file keeps its mark, and an unmarked one is read in the locale's
    // encoding.
    QTest::newRow("utf-8 with mark") << utf8Mark + crlf.toUtf8() << TextEncoding::Utf8 << korean
                                     << utf8Mark + crlf.toUtf8();
    QTest::newRow("utf-16 le with mark")
        << utf16leMark + utf16le(crlf) << TextEncoding::Utf16LE << korean << utf16leMark + utf16le(crlf);
    QTest::newRow("utf-16 be with mark")
        << utf16beMark + utf16be(crlf) << TextEncoding::Utf16BE << korean << utf16beMark + utf16be(crlf);
    QTest::newRow("locale, no mark") << inLocaleEncoding(crlf) << TextEncoding::System << korean
                                     << inLocaleEncoding(crlf);

    // U+0D0A is the byte pair 0A 0D in UTF-16 LE and 0D 0A in BE: no line break in either.
    const QString wide = u"\u0D0A=1\r\n\u0A0D=2"_s;
    const QStringList wideLines{u"\u0D0A=1"_s, u"\u0A0D=2"_s};
    // The split must happen on decoded code units, not raw bytes. The last line has no break in
    // the input and gains CRLF on save.
    QTest::newRow("utf-16 le units holding 0D 0A bytes")
        << utf16leMark + utf16le(wide) << TextEncoding::Utf16LE << wideLines
        << utf16leMark + utf16le(wide + u"\r\n"_s);
    QTest::newRow("utf-16 be units holding 0D 0A bytes")
        << utf16beMark + utf16be(wide) << TextEncoding::Utf16BE << wideLines
        << utf16beMark + utf16be(wide + u"\r\n"_s);

    // Written back as read, the odd byte would put the breaks after it out of step with the code units.
    QTest::newRow("utf-16 le, odd byte at the end")
        << utf16leMark + utf16le(u"a=1\r\nb=2"_s) + 'X' << TextEncoding::Utf16LE
        << QStringList{u"a=1"_s, u"b=2\uFFFD"_s} << utf16leMark + utf16le(u"a=1\r\nb=2\uFFFD\r\n"_s);

    // A lone LF and a lone CR each end a line. \n\r is two breaks with an empty line between them,
    // and \r\r\n is a CR then a CRLF, giving a, b, c, d, "", e, "", f. All are written back as
    // CRLF.
    const QString mixed = u"a\r\nb\nc\rd\n\re\r\r\nf"_s;
    const QStringList mixedLines{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u""_s, u"e"_s, u""_s, u"f"_s};
    const QByteArray mixedWritten = QByteArrayLiteral("a\r\nb\r\nc\r\nd\r\n\r\ne\r\n\r\nf\r\n");
    QTest::newRow("mixed breaks, locale")
        << mixed.toUtf8() << TextEncoding::System << mixedLines << mixedWritten;
    QTest::newRow("mixed breaks, utf-16 le")
        << utf16leMark + utf16le(mixed) << TextEncoding::Utf16LE << mixedLines
        << utf16leMark + utf16le(QString::fromLatin1(mixedWritten));

    // An empty file is read in the locale's encoding and written back as nothing. A mark alone
    // gives no lines but keeps the mark. A lone LF is one empty line.
    QTest::newRow("empty file") << QByteArray() << TextEncoding::System << QStringList() << QByteArray();
    QTest::newRow("mark only") << utf8Mark << TextEncoding::Utf8 << QStringList() << utf8Mark;
    QTest::newRow("one empty line") << QByteArrayLiteral("\n") << TextEncoding::System << QStringList{u""_s}
                                    << QByteArrayLiteral("\r\n");
    // Only a mark at the start of the file is taken as one; a later mark stays in its line as
    // U+FEFF.
    QTest::newRow("mark inside a later line stays text")
        << utf8Mark + QByteArrayLiteral("a\n") + utf8Mark + QByteArrayLiteral("b") << TextEncoding::Utf8
        << QStringList{u"a"_s, u"\uFEFFb"_s}
        << utf8Mark + QByteArrayLiteral("a\r\n") + utf8Mark + QByteArrayLiteral("b\r\n");
}

void LineListFileTest::roundTrip() {
    QFETCH(QByteArray, input);
    QFETCH(TextEncoding, encoding);
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, written);

    const QString path = m_dir.filePath(u"live_20240102.log"_s);
    QVERIFY(writeBytes(path, input));
    LineListFile file;
    QVERIFY_SUCCEEDS(file.load(path));
    QCOMPARE(file.encoding(), encoding);
    QCOMPARE(linesOf(file), lines);

    QVERIFY_SUCCEEDS(file.save(path));
    QCOMPARE(readBytes(path), written);
}

void LineListFileTest::newFileGetsLocaleEncoding_data() {
    QTest::addColumn<QByteArray>("loadedBefore");
    QTest::addColumn<bool>("loadMissingPath");

    QTest::newRow("never loaded") << QByteArray() << false;
    QTest::newRow("loaded from a missing path") << QByteArray() << true;
    // A failed load must also reset the encoding, even after a UTF-16 file was loaded into the
    // same object.
    QTest::newRow("utf-16 file, then a missing path") << utf16leMark + utf16le(u"old=1"_s) << true;
}

// A new file is written in the locale's encoding; a UTF-8 locale, as in the Linux runs, gives it the
// UTF-8 mark, the Korean code page under Wine none.
void LineListFileTest::newFileGetsLocaleEncoding() {
    QFETCH(QByteArray, loadedBefore);
    QFETCH(bool, loadMissingPath);

    LineListFile file;
    if (!loadedBefore.isEmpty()) {
        const QString earlier = m_dir.filePath(u"earlier.log"_s);
        QVERIFY(writeBytes(earlier, loadedBefore));
        QVERIFY_SUCCEEDS(file.load(earlier));
    }
    if (loadMissingPath) {
        // Loading a missing path fails and leaves no lines.
        QVERIFY(!file.load(m_dir.filePath(u"missing.log"_s)).ok());
        QCOMPARE(file.count(), 0);
    }
    const QString line = u"2024.01.02 03:04:05 : 데이터"_s;
    // The locale counts as UTF-8 when encoding this Korean line in it gives the same bytes as
    // UTF-8.
    const bool utf8Locale = inLocaleEncoding(line) == line.toUtf8();
    QCOMPARE(file.encoding(), utf8Locale ? TextEncoding::Utf8 : TextEncoding::System);

    file.append(line);
    const QString path = m_dir.filePath(u"cctv_upload.log"_s);
    QVERIFY_SUCCEEDS(file.save(path));
    QCOMPARE(readBytes(path), (utf8Locale ? utf8Mark : QByteArray()) + inLocaleEncoding(line + u"\r\n"_s));
}

void LineListFileTest::unchangedLinesKeepTheirBytes_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("written");

    // Each file holds "ok=1", then a line that is not valid in its encoding; "ok" is changed and a
    // line is appended.
    const QByteArray euckr = QByteArrayLiteral("\xB0\xA1_1.mp4=1");
    const QByteArray added = u"new=가"_s.toUtf8();
    const QByteArray addedInLocale = inLocaleEncoding(u"new=가"_s);
    // The invalid last line had no break; it is written back with its own bytes plus CRLF, while
    // the appended line is encoded in the locale.
    QTest::newRow("locale, euc-kr bytes")
        << QByteArrayLiteral("ok=1\r\n") + euckr
        << QByteArrayLiteral("ok=2\r\n") + euckr + "\r\n" + addedInLocale + "\r\n";
    const QByteArray latin1 = QByteArrayLiteral("caf\xE9=1");
    // In a marked UTF-8 file, the LF breaks become CRLF, and the appended line is UTF-8 because
    // the file is.
    QTest::newRow("utf-8 with mark, latin-1 bytes, lf breaks")
        << utf8Mark + "ok=1\n" + latin1 + "\n"
        << utf8Mark + "ok=2\r\n" + latin1 + "\r\n" + added + "\r\n";
    // The cut-off sequence before a lone CR stays as the same bytes, and each CR becomes CRLF.
    QTest::newRow("truncated utf-8 sequence, cr breaks")
        << QByteArrayLiteral("ok=1\rx=\xEA\xB0\r")
        << QByteArrayLiteral("ok=2\r\nx=\xEA\xB0\r\n") + addedInLocale + "\r\n";
    const QByteArray loneSurrogate = utf16le(u"s="_s) + QByteArrayLiteral("\x00\xD8");
    // The lone surrogate unit at the end is written back as the same two bytes, followed by the
    // UTF-16 LE break and the new line.
    QTest::newRow("utf-16 le, lone surrogate")
        << utf16leMark + utf16le(u"ok=1\r\n"_s) + loneSurrogate
        << utf16leMark + utf16le(u"ok=2\r\n"_s) + loneSurrogate + utf16le(u"\r\nnew=가\r\n"_s);
}

void LineListFileTest::unchangedLinesKeepTheirBytes() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, written);

    const QString path = m_dir.filePath(u"kept.log"_s);
    QVERIFY(writeBytes(path, input));
    LineListFile file;
    QVERIFY_SUCCEEDS(file.load(path));
    // The undecodable line still counts as one line of its own.
    QCOMPARE(file.count(), 2);
    // Only the changed line is encoded again; every other line keeps its original bytes.
    file.setValue(u"ok"_s, u"2"_s);
    file.append(u"new=가"_s);
    QVERIFY_SUCCEEDS(file.save(path));
    QCOMPARE(readBytes(path), written);
}

void LineListFileTest::valueLookup_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");

    // The expected values follow scanValue's rule against the lines written in valueLookup. So x=
    // finds x==y as y, the empty name finds =empty name, noequals finds nothing because its line
    // has no =, and äbc finds ÄBC through case folding beyond ASCII.
    QTest::newRow("first of two matches") << u"name"_s << u"1"_s;
    QTest::newRow("letter case ignored") << u"NAME"_s << u"1"_s;
    QTest::newRow("file name, other case") << u"a_1.mp4"_s << u"1"_s;
    QTest::newRow("non-ascii letter case") << u"äbc"_s << u"umlaut"_s;
    QTest::newRow("value holding =") << u"a"_s << u"b=c"_s;
    QTest::newRow("name holding =") << u"a=b"_s << u"c"_s;
    QTest::newRow("name ending in =") << u"x="_s << u"y"_s;
    QTest::newRow("empty value") << u"k"_s << u""_s;
    QTest::newRow("empty name") << u""_s << u"empty name"_s;
    QTest::newRow("line without =") << u"noequals"_s << u""_s;
    QTest::newRow("prefix of a name") << u"nam"_s << u""_s;
    QTest::newRow("absent") << u"absent"_s << u""_s;
}

void LineListFileTest::valueLookup() {
    QFETCH(QString, name);
    QFETCH(QString, value);

    // Marked UTF-8, so the letters with case outside ASCII survive any locale.
    const QString path = m_dir.filePath(u"lookup.log"_s);
    QVERIFY(writeBytes(path, utf8Mark + u"noequals\nName=1\nname=2\nA_1.MP4=1\nÄBC=umlaut\na=b=c\nA=B=d\n"
                                        u"x==y\nk=\n=empty name\n"_s.toUtf8()));
    LineListFile file;
    QVERIFY_SUCCEEDS(file.load(path));
    QCOMPARE(file.value(name), value);
}

void LineListFileTest::setValue_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<QString>("found");

    // setValue rewrites the first matching line with the name as passed and leaves later
    // duplicates alone.
    QTest::newRow("replaces the first match only")
        << QStringList{u"x=0"_s, u"a=1"_s, u"A=2"_s} << u"A"_s << u"3"_s
        << QStringList{u"x=0"_s, u"A=3"_s, u"A=2"_s} << u"a"_s << u"3"_s;
    QTest::newRow("appends when absent") << QStringList{u"a=1"_s} << u"b.mp4"_s << u"1"_s
                                         << QStringList{u"a=1"_s, u"b.mp4=1"_s} << u"B.MP4"_s << u"1"_s;
    QTest::newRow("appends to an empty list")
        << QStringList() << u"b"_s << u"1"_s << QStringList{u"b=1"_s} << u"b"_s << u"1"_s;
    QTest::newRow("name holding =") << QStringList{u"a=b=c"_s} << u"a=b"_s << u"x"_s
                                    << QStringList{u"a=b=x"_s} << u"a"_s << u"b=x"_s;
    // Once a=b=c becomes a=x, the lookup for a=b must skip that line and reach the later A=B=d, so
    // no stale match for the old text may survive.
    QTest::newRow("old value's = no longer answers")
        << QStringList{u"a=b=c"_s, u"A=B=d"_s} << u"a"_s << u"x"_s << QStringList{u"a=x"_s, u"A=B=d"_s}
        << u"a=b"_s << u"d"_s;
    // Rewriting p=1 as p=q=9 makes it the first line matching p=q, ahead of p=q=2.
    QTest::newRow("new value's = answers first") << QStringList{u"p=1"_s, u"p=q=2"_s} << u"p"_s << u"q=9"_s
                                                 << QStringList{u"p=q=9"_s, u"p=q=2"_s} << u"p=q"_s << u"9"_s;
    // As a damaged UTF-16 file can hold it; Qt folds a lone surrogate inside a text, not at its end.
    const QString damaged = u"A"_s + QChar(0xD800);
    // The name must fold the same way when set and when looked up, even though it ends in an
    // unpaired surrogate.
    QTest::newRow("name ending in a lone surrogate") << QStringList{damaged + u"=1"_s} << damaged << u"2"_s
                                                     << QStringList{damaged + u"=2"_s} << damaged << u"2"_s;
}

void LineListFileTest::setValue() {
    QFETCH(QStringList, before);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QStringList, after);
    QFETCH(QString, lookup);
    QFETCH(QString, found);

    LineListFile file;
    // The list is built by append alone, with no load.
    for (const QString& line : before)
        file.append(line);
    file.setValue(name, value);
    QCOMPARE(linesOf(file), after);
    QCOMPARE(file.value(lookup), found);
}

void LineListFileTest::largeIndexAgreesWithScan() {
    QByteArray ledger;
    for (int i = 0; i < 10000; ++i) {
        QString line = u"clip_%1.mp4=%2"_s.arg(i, 5, 10, QChar(u'0')).arg(i % 3);
        if (i == 5000)
            line = u"CLIP_00001.MP4=later"_s;
        if (i == 7000)
            line = u"k=v=w"_s;
        if (i == 7001)
            line = u"K=V=x"_s;
        ledger += line.toUtf8() + "\r\n";
    }
    const QString path = m_dir.filePath(u"large.log"_s);
    QVERIFY(writeBytes(path, ledger));
    LineListFile file;
    QVERIFY_SUCCEEDS(file.load(path));

    // The names hit the first line, a case variant, the last line, clip_05000 (gone because its
    // line was replaced), names holding =, an absent name, a bare prefix, and the empty name.
    const QStringList names{u"clip_00000.mp4"_s,
                            u"CLIP_00001.mp4"_s,
                            u"clip_09999.mp4"_s,
                            u"clip_05000.mp4"_s,
                            u"k"_s,
                            u"k=v"_s,
                            u"new"_s,
                            u"clip"_s,
                            u""_s};
    const auto agree = [&] {
        for (const QString& name : names) {
            if (file.value(name) != scanValue(file, name))
                return false;
        }
        return true;
    };
    QVERIFY(agree());
    // The first occurrence wins over the later CLIP_00001.MP4=later.
    QCOMPARE(file.value(u"clip_00001.mp4"_s), u"1"_s);

    // These changes could leave a stale lookup behind. k's first match, k=v=w, becomes k=z. A
    // value is set to the value it already has. A third k=v match is appended. A new name is
    // added.
    file.setValue(u"k"_s, u"z"_s);
    file.setValue(u"clip_00001.mp4"_s, u"1"_s);
    file.append(u"k=v=late"_s);
    file.setValue(u"NEW"_s, u"1"_s);
    QVERIFY(agree());
    // With k=v=w now rewritten as k=z, the first match for k=v is K=V=x, ahead of the appended
    // k=v=late.
    QCOMPARE(file.value(u"k=v"_s), u"x"_s);
    // The count is the 10000 loaded lines plus the appended k=v=late and NEW=1.
    QCOMPARE(file.count(), 10002);
}

void LineListFileTest::saveLeavesNoTemporaryFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"live_20240102.log"_s);
    QVERIFY(writeBytes(path, QByteArrayLiteral("a.mp4=1\r\n")));
    LineListFile file;
    QVERIFY_SUCCEEDS(file.load(path));
    file.setValue(u"b.mp4"_s, u"1"_s);
    QVERIFY_SUCCEEDS(file.save(path));

    // Listing hidden and system files too catches any extra file left next to the target.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{u"live_20240102.log"_s});
    QCOMPARE(readBytes(path), QByteArrayLiteral("a.mp4=1\r\nb.mp4=1\r\n"));
}

void LineListFileTest::failedSaveKeepsOldFile_data() {
    QTest::addColumn<bool>("readOnlyFolder");

    QTest::newRow("read-only folder") << true;
    QTest::newRow("write cut short") << false;
}

void LineListFileTest::failedSaveKeepsOldFile() {
    QFETCH(bool, readOnlyFolder);
    // Each row skips with its reason where its way of making the save fail is not available.
    if (const char* why =
            readOnlyFolder ? test_system::whyPermissionsDoNotBind() : test_system::whyNoFileSizeLimit())
        QSKIP(why);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"cctv_upload.log"_s);
    const QByteArray old = QByteArrayLiteral("old entry\r\n");
    QVERIFY(writeBytes(path, old));
    LineListFile file;
    QVERIFY_SUCCEEDS(file.load(path));
    // 4000 lines make the new content far larger than the 4096-byte limit used below.
    for (int i = 0; i < 4000; ++i)
        file.append(u"entry %1 with some text to fill the file"_s.arg(i));

    common::Result<void> saved;
    if (readOnlyFolder) {
        // Without write permission on the folder, nothing can be created or renamed in it. The
        // permission is restored right after so QTemporaryDir can remove the folder.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        saved = file.save(path);
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } else {
        // Caps the file size at 4096 bytes during the save, so writing the lines is cut short.
        const test_system::FileSizeLimit limit(4096);
        saved = file.save(path);
    }

    QVERIFY(!saved.ok());
    QVERIFY(saved.failure().contains(path));
    // The old bytes must survive unchanged, and no partial or temporary file may remain beside
    // them.
    QCOMPARE(readBytes(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{u"cctv_upload.log"_s});
}

void LineListFileTest::saveIntoMissingFolderFails() {
    LineListFile file;
    file.append(u"a=1"_s);
    // The parent folder does not exist; save must fail, name the path, and create no file.
    const QString path = m_dir.filePath(u"no such folder/live_20240102.log"_s);
    const auto failure = file.save(path);
    QVERIFY(!failure.ok());
    QVERIFY(failure.failure().contains(path));
    QVERIFY(!QFile::exists(path));
}

void LineListFileTest::loadFailures_data() {
    QTest::addColumn<QString>("kind");

    QTest::newRow("missing file") << u"missing"_s;
    QTest::newRow("folder") << u"folder"_s;
    QTest::newRow("unreadable file") << u"unreadable"_s;
}

void LineListFileTest::loadFailures() {
    QFETCH(QString, kind);

    QTemporaryDir dir;
    QString path = dir.filePath(u"live_20240102.log"_s);
    if (kind == u"folder") {
        // A folder stands at the file's path, so opening it as a file fails.
        QVERIFY(QDir(dir.path()).mkdir(u"live_20240102.log"_s));
    } else if (kind == u"unreadable") {
        if (const char* why = test_system::whyPermissionsDoNotBind())
            QSKIP(why);
        QVERIFY(writeBytes(path, QByteArrayLiteral("a=1\r\n")));
        // Write-only permission leaves the file present but unreadable.
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    }

    LineListFile file;
    const auto failure = file.load(path);
    QVERIFY(!failure.ok());
    QVERIFY(failure.failure().contains(path));
    // A failed load leaves no lines.
    QCOMPARE(file.count(), 0);
}

// Runs the suite with the caller's command-line arguments and returns qExec's result, which is
// zero only when every test passed.
int runLineListFileTests(int argc, char** argv) {
    LineListFileTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "line_list_file_test.moc"
