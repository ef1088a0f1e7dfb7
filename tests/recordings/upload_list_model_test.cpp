/*
 * Tests UploadListModel on its own as a table model, filled through replaceRows with rows from
 * sampleRows. The rows check that there are six columns with fixed, centred captions. They check
 * that the number column counts from one and restarts when the rows are replaced. Only the invoice
 * column accepts an edit, and it reports the edit with one dataChanged. Only the sent column is
 * centred in its cells.
 */
#include "recordings/upload_list_model.h"
#include "recordings_tests.h"

#include <QSignalSpy>
#include <QTest>

using namespace common;
using namespace logs;
using namespace recordings;

using namespace Qt::Literals::StringLiterals;

namespace {

// Row i gets file name 1234567800 + i and invoice "1234-5678-" followed by i, with the date
// 2024-03-05, not sent and no message.
QList<UploadRow> sampleRows(int count) {
    QList<UploadRow> rows;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1_cam.mp4").arg(1234567800 + i);
        rows.append({u"2024-03-05"_s, u"1234-5678-"_s + QString::number(i), name, false, QString()});
    }
    return rows;
}

} // namespace

class UploadListModelTest : public QObject {
    Q_OBJECT

private slots:
    void headers_data();
    void headers();
    void numberColumnShowsRecordIndexPlusOne();
    void onlyInvoiceNumberIsEditable_data();
    void onlyInvoiceNumberIsEditable();
    void flagColumnIsCentred();
};

void UploadListModelTest::headers_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("caption");

    // The number column has an empty caption.
    QTest::newRow("NumberColumn") << int(UploadListModel::NumberColumn) << QString();
    QTest::newRow("DateColumn") << int(UploadListModel::DateColumn) << u"촬영 일자"_s;
    QTest::newRow("InvoiceColumn") << int(UploadListModel::InvoiceColumn) << u"송장번호"_s;
    QTest::newRow("FileNameColumn") << int(UploadListModel::FileNameColumn) << u"파일명"_s;
    QTest::newRow("SentColumn") << int(UploadListModel::SentColumn) << u"업로드여부"_s;
    QTest::newRow("MessageColumn") << int(UploadListModel::MessageColumn) << u"메세지"_s;
}

void UploadListModelTest::headers() {
    QFETCH(int, column);
    QFETCH(QString, caption);

    const UploadListModel model;
    QCOMPARE(model.columnCount(), 6);
    QCOMPARE(model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), caption);
    // Every caption is centred, whatever its column.
    QCOMPARE(model.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
}

void UploadListModelTest::numberColumnShowsRecordIndexPlusOne() {
    UploadListModel model;
    model.replaceRows(sampleRows(12));
    const auto number = [&](int row) {
        return model.index(row, UploadListModel::NumberColumn).data().toString();
    };
    QCOMPARE(number(0), u"1"_s);
    QCOMPARE(number(9), u"10"_s);
    QCOMPARE(number(11), u"12"_s);
    // Row 11 was made from i = 11, so its file name is 1234567800 + 11 = 1234567811.
    QCOMPARE(model.index(11, UploadListModel::FileNameColumn).data().toString(), u"1234567811_cam.mp4"_s);

    // A rebuilt list counts from one again.
    model.replaceRows(sampleRows(2));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(number(1), u"2"_s);
    // Past the last row the model gives an invalid index.
    QVERIFY(!model.index(2, UploadListModel::NumberColumn).isValid());
}

void UploadListModelTest::onlyInvoiceNumberIsEditable_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("editable");

    QTest::newRow("NumberColumn") << int(UploadListModel::NumberColumn) << false;
    QTest::newRow("DateColumn") << int(UploadListModel::DateColumn) << false;
    QTest::newRow("InvoiceColumn") << int(UploadListModel::InvoiceColumn) << true;
    QTest::newRow("FileNameColumn") << int(UploadListModel::FileNameColumn) << false;
    QTest::newRow("SentColumn") << int(UploadListModel::SentColumn) << false;
    QTest::newRow("MessageColumn") << int(UploadListModel::MessageColumn) << false;
}

void UploadListModelTest::onlyInvoiceNumberIsEditable() {
    QFETCH(int, column);
    QFETCH(bool, editable);

    UploadListModel model;
    model.replaceRows(sampleRows(3));
    const QModelIndex cell = model.index(1, column);
    const QString before = cell.data().toString();
    // The spy starts before setData, so only the edit's own notice is counted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    QCOMPARE(bool(model.flags(cell) & Qt::ItemIsEditable), editable);
    // Every column stays selectable, whether it can be edited or not.
    QVERIFY(model.flags(cell) & Qt::ItemIsSelectable);
    // setData returns true only where the edit is taken; elsewhere it refuses and the cell keeps
    // its text.
    QCOMPARE(model.setData(cell, u"typed"_s, Qt::EditRole), editable);
    QCOMPARE(cell.data().toString(), editable ? u"typed"_s : before);
    QCOMPARE(changed.count(), editable ? 1 : 0);
    // The typed number is shown but the file it belongs to stays the same.
    QCOMPARE(model.row(1).fileName, u"1234567801_cam.mp4"_s);
}

void UploadListModelTest::flagColumnIsCentred() {
    UploadListModel model;
    model.replaceRows(sampleRows(1));
    for (int column = 0; column < model.columnCount(); ++column) {
        const int alignment = model.index(0, column).data(Qt::TextAlignmentRole).toInt();
        // Only the horizontal part of the alignment is checked.
        const bool centred = (alignment & Qt::AlignHCenter) != 0;
        // The column number is the failure message, so a failure names the column that broke the
        // rule.
        QVERIFY2(centred == (column == UploadListModel::SentColumn), qPrintable(QString::number(column)));
    }
}

int runUploadListModelTests(int argc, char** argv) {
    UploadListModelTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "upload_list_model_test.moc"
