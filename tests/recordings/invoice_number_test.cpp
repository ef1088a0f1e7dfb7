/*
 * Drives formatInvoiceNumber and invoiceNoOfFile through data-driven rows: each _data slot fills a
 * table, and its twin slot fetches one row and compares a single call's result. The rows pin down
 * the formatting rule. Hyphens are dropped and blanks and control characters at the ends are
 * trimmed, then only a result of exactly ten or twelve characters is regrouped as four, four and
 * the rest. invoiceNoOfFile takes the text before a file name's first underscore and formats it
 * the same way.
 */
#include "recordings/invoice_number.h"
#include "recordings_tests.h"

#include <QTest>

using namespace common;
using namespace logs;
using namespace recordings;

using namespace Qt::Literals::StringLiterals;

class InvoiceNumberTest : public QObject {
    Q_OBJECT

private slots:
    void formatInvoiceNo_data();
    void formatInvoiceNo();
    void invoiceNoOfFile_data();
    void invoiceNoOfFile();
};

void InvoiceNumberTest::formatInvoiceNo_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("formatted");

    QTest::newRow("empty") << QString() << QString();
    // Ten characters split four, four and two: "1234567890" becomes "1234", "5678" and "90" joined
    // by hyphens.
    QTest::newRow("ten digits") << u"1234567890"_s << u"1234-5678-90"_s;
    QTest::newRow("twelve digits") << u"123456789012"_s << u"1234-5678-9012"_s;
    QTest::newRow("already formatted") << u"1234-5678-9012"_s << u"1234-5678-9012"_s;
    QTest::newRow("hyphens anywhere") << u"12-34-56-78-90"_s << u"1234-5678-90"_s;
    QTest::newRow("ten letters") << u"abcdefghij"_s << u"abcd-efgh-ij"_s;
    // Grouping counts characters, so ten Hangul syllables split exactly like ten digits.
    QTest::newRow("ten Korean characters") << u"가나다라마바사아자차"_s << u"가나다라-마바사아-자차"_s;
    QTest::newRow("five characters") << u"abcde"_s << u"abcde"_s;
    QTest::newRow("nine digits") << u"123456789"_s << u"123456789"_s;
    QTest::newRow("eleven digits") << u"12345678901"_s << u"12345678901"_s;
    QTest::newRow("thirteen digits") << u"1234567890123"_s << u"1234567890123"_s;
    QTest::newRow("blanks and controls trimmed") << u" \t1234567890\r\n"_s << u"1234-5678-90"_s;
    // Hyphens go first, so the blank they exposed is trimmed before counting.
    QTest::newRow("hyphen before a blank") << u"- 1234567890"_s << u"1234-5678-90"_s;
    // A blank inside the text is kept and counted: "12345 67890" has eleven characters, so it is
    // left as it is.
    QTest::newRow("inner blank counts") << u"12345 67890"_s << u"12345 67890"_s;
    QTest::newRow("only hyphens") << u"---"_s << QString();
}

void InvoiceNumberTest::formatInvoiceNo() {
    QFETCH(QString, text);
    QFETCH(QString, formatted);
    QCOMPARE(formatInvoiceNumber(text), formatted);
}

void InvoiceNumberTest::invoiceNoOfFile_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("invoiceNo");

    QTest::newRow("ten digits") << u"1234567890_20240305_101500.mp4"_s << u"1234-5678-90"_s;
    QTest::newRow("twelve digits") << u"123456789012_cam2.mp4"_s << u"1234-5678-9012"_s;
    QTest::newRow("formatted in the name") << u"1234-5678-90_a.mp4"_s << u"1234-5678-90"_s;
    // Only the first underscore matters, and "98765" has five characters, so it comes back
    // unformatted.
    QTest::newRow("first underscore ends it") << u"98765_4321098765_x.mp4"_s << u"98765"_s;
    QTest::newRow("no underscore") << u"abc.mp4"_s << QString();
    QTest::newRow("underscore first") << u"_x.mp4"_s << QString();
    // The blank is trimmed away, which leaves nothing before the underscore, so no number is
    // found.
    QTest::newRow("blank, then underscore first") << u" _x.mp4"_s << QString();
    QTest::newRow("leading blank trimmed") << u" 1234567890_a.mp4"_s << u"1234-5678-90"_s;
}

void InvoiceNumberTest::invoiceNoOfFile() {
    QFETCH(QString, fileName);
    QFETCH(QString, invoiceNo);
    // The leading :: is needed because inside this member the slot of the same name would hide the
    // free function.
    QCOMPARE(::invoiceNoOfFile(fileName), invoiceNo);
}

int runInvoiceNumberTests(int argc, char** argv) {
    InvoiceNumberTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "invoice_number_test.moc"
