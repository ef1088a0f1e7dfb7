/*
 * These tests check IniFile's reading rules by writing byte fixtures to a temporary folder,
 * loading them, and reading values back; they also call parseIniInteger directly. Each _data
 * function lists the rows that its matching slot fetches and compares. readString uses one shared
 * fixture, while the other slots build one file per row. loadIni aborts the whole run with qFatal
 * if writing or loading fails, so a broken fixture is never taken for a parsing result. Every load
 * reuses the same file name in m_dir, overwriting the previous fixture.
 */
#include "config/ini_file.h"
#include "locale_text.h"
#include "recording_files.h"

#include <QStringConverter>
#include <QTemporaryDir>
#include <QTest>

using namespace config;

using namespace Qt::Literals::StringLiterals;

class IniFileTest : public QObject {
    Q_OBJECT

private slots:
    void readString_data();
    void readString();
    void valueLengthLimit_data();
    void valueLengthLimit();
    void encodings_data();
    void encodings();
    void missingFileGivesDefaults();
    void readInteger_data();
    void readInteger();
    void parseInteger_data();
    void parseInteger();

private:
    IniFile loadIni(const QByteArray& bytes);

    // Created once per test object and removed with it, so all rows share this folder.
    QTemporaryDir m_dir;
};

IniFile IniFileTest::loadIni(const QByteArray& bytes) {
    const QString path = m_dir.filePath(u"CCTV_Config.ini"_s);
    IniFile ini;
    if (!writeBytes(path, bytes))
        qFatal("cannot write the settings fixture");
    // A failed load aborts with the loader's own failure message.
    if (const auto loaded = ini.load(path); !loaded)
        qFatal("%s", qPrintable(loaded.failure()));
    return ini;
}

// The rows read the fixture built in readString. "dup" shows that the first key in the first
// [cctv] section wins over "DUP=second" and over the later [CCTV] section. "late" shows that the
// whole second section of the same name is ignored. The key before any section is found under no
// section. "; comment" has no '=', so it is not a key.
void IniFileTest::readString_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("names without letter case") << u"CCTV"_s << u"SAVE_DIR"_s << u"D:\\CCTV"_s;
    QTest::newRow("blanks and controls trimmed") << u"cctv"_s << u"indented key"_s << u"value"_s;
    QTest::newRow("double quotes removed, inner blanks kept") << u"cctv"_s << u"quoted"_s << u"  spaced  "_s;
    QTest::newRow("single quotes removed") << u"cctv"_s << u"single"_s << u"x"_s;
    QTest::newRow("unmatched quotes kept") << u"cctv"_s << u"mismatched"_s << u"\"x'"_s;
    QTest::newRow("lone quote kept") << u"cctv"_s << u"lone"_s << u"\""_s;
    QTest::newRow("empty quotes") << u"cctv"_s << u"pair"_s << u""_s;
    QTest::newRow("empty value is not missing") << u"cctv"_s << u"empty"_s << u""_s;
    QTest::newRow("blank value") << u"cctv"_s << u"blank"_s << u""_s;
    QTest::newRow("first key wins") << u"cctv"_s << u"dup"_s << u"first"_s;
    QTest::newRow("value after the first =") << u"cctv"_s << u"eq"_s << u"a=b"_s;
    QTest::newRow("second section of the name ignored") << u"cctv"_s << u"late"_s << u"default"_s;
    QTest::newRow("other section") << u"Other"_s << u"save_dir"_s << u"other"_s;
    QTest::newRow("section name trimmed") << u"spaced section"_s << u"k"_s << u"v"_s;
    QTest::newRow("missing section") << u"absent"_s << u"save_dir"_s << u"default"_s;
    QTest::newRow("missing key") << u"cctv"_s << u"absent"_s << u"default"_s;
    QTest::newRow("line without =") << u"cctv"_s << u"; comment"_s << u"default"_s;
}

void IniFileTest::readString() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    // CRLF line breaks, a key before any section, and a repeated section name in different letter
    // case are all part of this one fixture.
    const IniFile ini = loadIni(u"save_dir=before any section\r\n"
                                u"[Other]\r\n"
                                u"save_dir=other\r\n"
                                u"[cctv]\r\n"
                                u"Save_Dir =  D:\\CCTV\t\r\n"
                                u"; comment\r\n"
                                u"quoted=\"  spaced  \"\r\n"
                                u"single='x'\r\n"
                                u"mismatched=\"x'\r\n"
                                u"lone=\"\r\n"
                                u"pair=\"\"\r\n"
                                u"empty=\r\n"
                                u"blank=   \r\n"
                                u"dup=first\r\n"
                                u"DUP=second\r\n"
                                u"eq=a=b\r\n"
                                u"\tindented key\t=\u0001value\u0001\r\n"
                                u"[CCTV]\r\n"
                                u"dup=third\r\n"
                                u"late=in the second section\r\n"
                                u"  [ spaced section ]  \r\n"
                                u"k=v\r\n"_s.toUtf8());
    QCOMPARE(ini.readString(section, key, u"default"_s), expected);
}

// Values are cut to 2047 characters only after quotes are removed and blanks trimmed. For example,
// 3000 quoted c's give 2047 c's, and ten blanks followed by 2047 d's keep all 2047 d's.
void IniFileTest::valueLengthLimit_data() {
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("expected");

    QTest::newRow("2047 characters kept") << QString(2047, u'a') << QString(2047, u'a');
    QTest::newRow("2048 characters cut") << QString(2048, u'a') << QString(2047, u'a');
    QTest::newRow("quotes removed before the cut")
        << QString(u'"') + QString(2047, u'b') + u'"' << QString(2047, u'b');
    QTest::newRow("long quoted value") << QString(u'\'') + QString(3000, u'c') + u'\'' << QString(2047, u'c');
    QTest::newRow("blanks trimmed before the cut")
        << QString(10, u' ') + QString(2047, u'd') << QString(2047, u'd');
}

void IniFileTest::valueLengthLimit() {
    QFETCH(QString, written);
    QFETCH(QString, expected);

    const IniFile ini = loadIni((u"[CCTV]\r\nsave_dir="_s + written + u"\r\n"_s).toUtf8());
    QCOMPARE(ini.readString(u"CCTV"_s, u"save_dir"_s, QString()), expected);
}

void IniFileTest::encodings_data() {
    QTest::addColumn<QByteArray>("bytes");

    // The same settings, with a non-ASCII folder name, are written in each encoding, so a wrong
    // decoding would show in save_dir.
    const QString text = u"[CCTV]\r\nsave_dir=D:\\영상\r\ndel_day=30\r\n"_s;
    QTest::newRow("utf-8 with mark") << QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
    QTest::newRow("utf-16 le with mark")
        << QByteArrayLiteral("\xFF\xFE") + QByteArray(QStringEncoder(QStringConverter::Utf16LE).encode(text));
    QTest::newRow("utf-16 be with mark")
        << QByteArrayLiteral("\xFE\xFF") + QByteArray(QStringEncoder(QStringConverter::Utf16BE).encode(text));
    QTest::newRow("utf-8 without mark, as Notepad saves") << text.toUtf8();
    // This row also uses LF breaks and no break after the last line.
    QTest::newRow("locale, lf breaks") << inLocaleEncoding(u"[CCTV]\nsave_dir=D:\\영상\ndel_day=30"_s);
}

// The mark must not become part of the first "[CCTV]" line; where the code page is not UTF-8
// (Windows), a file in UTF-8 without a mark is still read as UTF-8.
void IniFileTest::encodings() {
    QFETCH(QByteArray, bytes);

    const IniFile ini = loadIni(bytes);
    QCOMPARE(ini.readString(u"CCTV"_s, u"save_dir"_s, QString()), u"D:\\영상"_s);
    QCOMPARE(ini.readInteger(u"CCTV"_s, u"del_day"_s, 40), 30);
}

// A missing file makes load fail with a message that names the path. Every reader then returns its
// default.
void IniFileTest::missingFileGivesDefaults() {
    const QString missing = m_dir.filePath(u"absent/CCTV_Config.ini"_s);
    IniFile fresh;
    const auto failure = fresh.load(missing);
    QVERIFY(!failure.ok());
    QVERIFY(failure.failure().contains(missing));
    QCOMPARE(fresh.readString(u"CCTV"_s, u"save_dir"_s, u"default"_s), u"default"_s);
    QCOMPARE(fresh.readInteger(u"CCTV"_s, u"del_day"_s, 40), 40);

    // A failed reload forgets what the previous file said.
    IniFile reloaded = loadIni(u"[CCTV]\r\nsave_dir=D:\\old\r\n"_s.toUtf8());
    // Loading a missing path over an already loaded file must clear the old values, not keep them.
    QVERIFY(!reloaded.load(missing).ok());
    QCOMPARE(reloaded.readString(u"CCTV"_s, u"save_dir"_s, u"default"_s), u"default"_s);
}

// readInteger trims and unquotes the value before parsing, unlike parseIniInteger. Any value it
// cannot parse falls back to the default 40. "$FFFFFFFF" gives -1 because all 32 bits are set.
void IniFileTest::readInteger_data() {
    QTest::addColumn<QString>("lines");
    QTest::addColumn<qint32>("expected");

    QTest::newRow("hexadecimal") << u"del_day=0x1E"_s << 30;
    QTest::newRow("blanks around") << u"del_day =  15  "_s << 15;
    QTest::newRow("quoted") << u"del_day='7'"_s << 7;
    QTest::newRow("empty value") << u"del_day="_s << 40;
    QTest::newRow("missing key") << u"save_dir=D:\\CCTV"_s << 40;
    QTest::newRow("text") << u"del_day=forty"_s << 40;
    QTest::newRow("minus one pattern") << u"DEL_DAY=$FFFFFFFF"_s << -1;
}

void IniFileTest::readInteger() {
    QFETCH(QString, lines);
    QFETCH(qint32, expected);

    const IniFile ini = loadIni((u"[CCTV]\r\n"_s + lines + u"\r\n"_s).toUtf8());
    QCOMPARE(ini.readInteger(u"cctv"_s, u"del_day"_s, 40), expected);
}

// Decimal text outside the 32-bit range falls back to the default, with no wrapping. Hexadecimal
// with up to eight significant digits is taken as a 32-bit pattern, and a sign is applied
// afterwards: -0xFFFFFFFF is -(-1) = 1, and -0x80000000 stays the smallest value. Only ASCII
// digits count, and no blanks are trimmed here.
void IniFileTest::parseInteger_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("expected");

    QTest::newRow("decimal") << u"40"_s << 40;
    QTest::newRow("zero") << u"0"_s << 0;
    QTest::newRow("minus zero") << u"-0"_s << 0;
    QTest::newRow("plus sign") << u"+7"_s << 7;
    QTest::newRow("minus sign") << u"-7"_s << -7;
    QTest::newRow("leading zeros") << u"00000000000000000042"_s << 42;
    QTest::newRow("largest") << u"2147483647"_s << 2147483647;
    QTest::newRow("one past largest") << u"2147483648"_s << 40;
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit an int before the
    // minus is applied.
    QTest::newRow("smallest") << u"-2147483648"_s << qint32(-2147483647 - 1);
    QTest::newRow("one past smallest") << u"-2147483649"_s << 40;
    QTest::newRow("past 64 bits") << u"99999999999999999999"_s << 40;
    QTest::newRow("0x prefix") << u"0x1E"_s << 30;
    QTest::newRow("0X prefix") << u"0X1e"_s << 30;
    QTest::newRow("$ prefix") << u"$1e"_s << 30;
    QTest::newRow("x prefix") << u"x1E"_s << 30;
    QTest::newRow("X prefix") << u"X1E"_s << 30;
    QTest::newRow("signed hexadecimal") << u"+0x1E"_s << 30;
    QTest::newRow("negated hexadecimal") << u"-$1E"_s << -30;
    QTest::newRow("all bits set") << u"0xFFFFFFFF"_s << -1;
    QTest::newRow("all bits set, lower case") << u"$ffffffff"_s << -1;
    QTest::newRow("all bits set, negated") << u"-0xFFFFFFFF"_s << 1;
    QTest::newRow("top bit") << u"0x80000000"_s << qint32(-2147483647 - 1);
    QTest::newRow("top bit, negated") << u"-0x80000000"_s << qint32(-2147483647 - 1);
    QTest::newRow("largest positive pattern") << u"0x7FFFFFFF"_s << 2147483647;
    QTest::newRow("nine digits with a leading zero") << u"0x0FFFFFFFF"_s << -1;
    QTest::newRow("nine significant digits") << u"0x100000000"_s << 40;
    QTest::newRow("hexadecimal digits without prefix") << u"FFFFFFFF"_s << 40;
    QTest::newRow("empty") << u""_s << 40;
    QTest::newRow("sign only, plus") << u"+"_s << 40;
    QTest::newRow("sign only, minus") << u"-"_s << 40;
    QTest::newRow("prefix only, 0x") << u"0x"_s << 40;
    QTest::newRow("prefix only, $") << u"$"_s << 40;
    QTest::newRow("two signs") << u"--7"_s << 40;
    QTest::newRow("sign after prefix") << u"0x-1"_s << 40;
    QTest::newRow("text after digits") << u"12a"_s << 40;
    QTest::newRow("text after hexadecimal digits") << u"0x1G"_s << 40;
    QTest::newRow("exponent") << u"1e3"_s << 40;
    QTest::newRow("inner blank") << u"1 2"_s << 40;
    QTest::newRow("leading blank, trimmed only by readString") << u" 5"_s << 40;
    QTest::newRow("full-width digits") << u"\uFF11\uFF12"_s << 40;
    QTest::newRow("arabic-indic digits") << u"\u0661\u0662"_s << 40;
}

// 40 is the fallback, so a row expecting 40 means the text was rejected, except for "40" itself.
void IniFileTest::parseInteger() {
    QFETCH(QString, text);
    QFETCH(qint32, expected);

    QCOMPARE(parseIniInteger(text, 40), expected);
}

QTEST_GUILESS_MAIN(IniFileTest)

#include "ini_file_test.moc"
