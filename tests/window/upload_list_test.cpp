/*
 * Tests the upload list's table model and the presenter that fills it. Rows come either from
 * sampleRows or from upload_list_presenter::rowsFor over listed clips, are loaded with
 * replaceRows, and are read back through index, data, headerData and flags. showOutcome rewrites a
 * row's sent flag and message, and editRow applies such a change to one row of the model. Qt's
 * model tester then follows the model through a whole run of loads, edits and clears.
 */
#include "upload_list_model.h"
#include "upload_list_presenter.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using recordings::ListedClip;
using upload::ClipOutcome;

using namespace Qt::Literals::StringLiterals;

namespace {

// Row i gets the file name 1234567800 + i, so i = 11 gives "1234567811_cam.mp4". Its invoice is
// "1234-5678-" plus i, it is not sent, its message is empty and its stored bytes equal the name.
// The fixed date matches the presenter's yyyy-MM-dd text for QDate(2024, 3, 5).
QList<UploadRow> sampleRows(int count) {
    QList<UploadRow> rows;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1_cam.mp4").arg(1234567800 + i);
        rows.append(
            {u"2024-03-05"_s, u"1234-5678-"_s + QString::number(i), name, false, QString(), name.toUtf8()});
    }
    return rows;
}

} // namespace

class UploadListTest : public QObject {
    Q_OBJECT

private slots:
    void headers_data();
    void headers();
    void numberColumnShowsRecordIndexPlusOne();
    void onlyInvoiceNumberIsEditable_data();
    void onlyInvoiceNumberIsEditable();
    void flagColumnIsCentred();
    void listedClipsBecomeRows();
    void outcomesShowInTheirRows_data();
    void outcomesShowInTheirRows();
    void modelKeepsItsContractThroughEveryChange();
};

void UploadListTest::headers_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("caption");

    QTest::newRow("NumberColumn") << int(UploadListModel::NumberColumn) << QString();
    QTest::newRow("DateColumn") << int(UploadListModel::DateColumn) << u"촬영 일자"_s;
    QTest::newRow("InvoiceColumn") << int(UploadListModel::InvoiceColumn) << u"송장번호"_s;
    QTest::newRow("FileNameColumn") << int(UploadListModel::FileNameColumn) << u"파일명"_s;
    QTest::newRow("SentColumn") << int(UploadListModel::SentColumn) << u"업로드여부"_s;
    QTest::newRow("MessageColumn") << int(UploadListModel::MessageColumn) << u"메세지"_s;
}

void UploadListTest::headers() {
    QFETCH(int, column);
    QFETCH(QString, caption);

    const UploadListModel model;
    // Every model has six columns whatever its rows, and each header is centred; the number
    // column's header is blank.
    QCOMPARE(model.columnCount(), 6);
    QCOMPARE(model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), caption);
    QCOMPARE(model.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
}

void UploadListTest::numberColumnShowsRecordIndexPlusOne() {
    UploadListModel model;
    model.replaceRows(sampleRows(12));
    const auto number = [&](int row) {
        return model.index(row, UploadListModel::NumberColumn).data().toString();
    };
    // The shown number is the row index plus one, so row 9 reads "10" and the last of twelve rows
    // reads "12".
    QCOMPARE(number(0), u"1"_s);
    QCOMPARE(number(9), u"10"_s);
    QCOMPARE(number(11), u"12"_s);
    QCOMPARE(model.index(11, UploadListModel::FileNameColumn).data().toString(), u"1234567811_cam.mp4"_s);

    // A rebuilt list counts from one again.
    model.replaceRows(sampleRows(2));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(number(1), u"2"_s);
    // After the rebuild only rows 0 and 1 exist, so an index at row 2 must be invalid rather than
    // a leftover of the old list.
    QVERIFY(!model.index(2, UploadListModel::NumberColumn).isValid());
}

void UploadListTest::onlyInvoiceNumberIsEditable_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("editable");

    QTest::newRow("NumberColumn") << int(UploadListModel::NumberColumn) << false;
    QTest::newRow("DateColumn") << int(UploadListModel::DateColumn) << false;
    QTest::newRow("InvoiceColumn") << int(UploadListModel::InvoiceColumn) << true;
    QTest::newRow("FileNameColumn") << int(UploadListModel::FileNameColumn) << false;
    QTest::newRow("SentColumn") << int(UploadListModel::SentColumn) << false;
    QTest::newRow("MessageColumn") << int(UploadListModel::MessageColumn) << false;
}

void UploadListTest::onlyInvoiceNumberIsEditable() {
    QFETCH(int, column);
    QFETCH(bool, editable);

    UploadListModel model;
    model.replaceRows(sampleRows(3));
    // The text before the edit is kept so a refused edit can be shown to leave the cell unchanged.
    // The spy is made after replaceRows, so it counts only the edit's notice.
    const QModelIndex cell = model.index(1, column);
    const QString before = cell.data().toString();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    QCOMPARE(bool(model.flags(cell) & Qt::ItemIsEditable), editable);
    QVERIFY(model.flags(cell) & Qt::ItemIsSelectable);
    QCOMPARE(model.setData(cell, u"typed"_s, Qt::EditRole), editable);
    QCOMPARE(cell.data().toString(), editable ? u"typed"_s : before);
    QCOMPARE(changed.count(), editable ? 1 : 0);
    // The typed number is shown but the file it belongs to stays the same.
    QCOMPARE(model.row(1).fileName, u"1234567801_cam.mp4"_s);
}

void UploadListTest::flagColumnIsCentred() {
    UploadListModel model;
    model.replaceRows(sampleRows(1));
    for (int column = 0; column < model.columnCount(); ++column) {
        // Only the sent column may carry AlignHCenter; the failure message names the column that
        // broke the rule.
        const int alignment = model.index(0, column).data(Qt::TextAlignmentRole).toInt();
        const bool centred = (alignment & Qt::AlignHCenter) != 0;
        QVERIFY2(centred == (column == UploadListModel::SentColumn), qPrintable(QString::number(column)));
    }
}

// One row as text, so a mismatch shows every column.
QString describe(const UploadRow& row) {
    return QStringList{row.date, row.invoiceNo, row.fileName, row.sent ? u"Y"_s : u"N"_s, row.message}.join(
        u" | "_s);
}

void UploadListTest::listedClipsBecomeRows() {
    using Mark = ListedClip::LedgerMark;
    // The second clip's stored bytes begin with a blank that its shown name lacks. The clips'
    // marks lead to an empty message for None, the not-yet-uploaded text for NotSent, the done
    // text for Sent and the no-file text for Missing. Only the clip whose last field is true shows
    // Y.
    const recordings::ListedClips clips{
        {u"1234-5678-90"_s, u"1234567890_a.mp4"_s, "1234567890_a.mp4", {}, Mark::None, false},
        {QString(), u"B_2.mp4"_s, " B_2.mp4", {}, Mark::NotSent, false},
        {QString(), u"C_3.mp4"_s, "C_3.mp4", {}, Mark::Sent, true},
        {QString(), u"D_4.mp4"_s, "D_4.mp4", {}, Mark::Missing, false},
    };
    const QList<UploadRow> rows = upload_list_presenter::rowsFor(QDate(2024, 3, 5), clips);
    QStringList described;
    for (const UploadRow& row : rows)
        described << describe(row);
    QCOMPARE(described, (QStringList{u"2024-03-05 | 1234-5678-90 | 1234567890_a.mp4 | N | "_s,
                                     u"2024-03-05 |  | B_2.mp4 | N | 업로드 진행전"_s,
                                     u"2024-03-05 |  | C_3.mp4 | Y | 업로드 완료"_s,
                                     u"2024-03-05 |  | D_4.mp4 | N | 파일없음"_s}));
    // The clip's place on disk stays exact, blanks and all.
    QCOMPARE(rows.at(1).storedName, QByteArray(" B_2.mp4"));
}

void UploadListTest::outcomesShowInTheirRows_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("shown"); // flag, then message

    // A sent clip with no reason shows the plain done text. With a reason it stays Y but its
    // message becomes a damage warning followed by the reason. A failed clip shows N with the
    // reason after a failure prefix, and an unsettled clip shows N with a still-recording text.
    QTest::newRow("sent") << int(ClipOutcome::Kind::Sent) << QString() << u"Y 업로드 완료"_s;
    QTest::newRow("sent, damaged") << int(ClipOutcome::Kind::Sent) << u"잘린 상자"_s
                                   << u"Y 영상 손상 의심 : 잘린 상자"_s;
    QTest::newRow("failed") << int(ClipOutcome::Kind::Failed) << u"HTTP/1.1 503 Service Unavailable"_s
                            << u"N 전송 실패 : HTTP/1.1 503 Service Unavailable"_s;
    QTest::newRow("not settled") << int(ClipOutcome::Kind::NotSettled) << QString() << u"N 녹화 중"_s;
}

void UploadListTest::outcomesShowInTheirRows() {
    QFETCH(int, kind);
    QFETCH(QString, reason);
    QFETCH(QString, shown);

    UploadRow row{u"2024-03-05"_s, QString(), u"A_1.mp4"_s, false, u"업로드 진행전"_s, "A_1.mp4"};
    upload_list_presenter::showOutcome(row, {ClipOutcome::Kind(kind), 0, reason});
    QCOMPARE((row.sent ? u"Y "_s : u"N "_s) + row.message, shown);
}

// Qt's model tester checks every notice and every answer of the model while days are listed, rows
// edited and changed by outcomes, down to an empty day.
void UploadListTest::modelKeepsItsContractThroughEveryChange() {
    UploadListModel list;
    // In QtTest mode each contract breach found by the tester fails this test at once.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.replaceRows(sampleRows(3));
    QVERIFY(list.setData(list.index(0, UploadListModel::InvoiceColumn), u"typed"_s, Qt::EditRole));
    // These edits must be refused: the file name column is not editable, and row 3 lies past the
    // last of three rows.
    QVERIFY(!list.setData(list.index(0, UploadListModel::FileNameColumn), u"typed"_s, Qt::EditRole));
    QVERIFY(!list.setData(list.index(3, UploadListModel::InvoiceColumn), u"typed"_s, Qt::EditRole));
    // The spy is made after the setData calls, so it counts only editRow's notices. The call on
    // the missing row 3 emits nothing, which leaves exactly one.
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    list.editRow(2, [](UploadRow& row) {
        upload_list_presenter::showOutcome(row, {ClipOutcome::Kind::Sent, 2, QString()});
    });
    list.editRow(3, [](UploadRow& row) { row.sent = true; }); // a row the list does not have
    QCOMPARE(changed.count(), 1);
    QCOMPARE(list.index(2, UploadListModel::SentColumn).data().toString(), u"Y"_s);
    // Shrinking to two rows and then to none lets the tester check the reset notices, down to an
    // empty day.
    list.replaceRows(sampleRows(2));
    QCOMPARE(list.rowCount(), 2);
    list.replaceRows({});
    QCOMPARE(list.rowCount(), 0);
}

// No widget is shown, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(UploadListTest)
#include "upload_list_test.moc"
