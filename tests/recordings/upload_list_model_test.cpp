#include "recordings/upload_list_model.h"
#include "recordings_tests.h"

#include <QSignalSpy>
#include <QTest>

using namespace common;
using namespace logs;
using namespace recordings;

using namespace Qt::Literals::StringLiterals;

namespace {

QList<UploadRow> sampleRows(int count) {
    QList<UploadRow> rows;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1_cam.mp4").arg(1234567800 + i);
        rows.append({u"2024-03-05"_s, u"1234-5678-"_s + QString::number(i), name, u"N"_s, QString()});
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

    QTest::newRow("tv_No") << int(UploadListModel::tv_No) << QString();
    QTest::newRow("tv_Date") << int(UploadListModel::tv_Date) << u"촬영 일자"_s;
    QTest::newRow("tv_InvoiceNo") << int(UploadListModel::tv_InvoiceNo) << u"송장번호"_s;
    QTest::newRow("tv_FileName") << int(UploadListModel::tv_FileName) << u"파일명"_s;
    QTest::newRow("tv_Upload_YN") << int(UploadListModel::tv_Upload_YN) << u"업로드여부"_s;
    QTest::newRow("tv_Msg") << int(UploadListModel::tv_Msg) << u"메세지"_s;
}

void UploadListModelTest::headers() {
    QFETCH(int, column);
    QFETCH(QString, caption);

    const UploadListModel model;
    QCOMPARE(model.columnCount(), 6);
    QCOMPARE(model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), caption);
    QCOMPARE(model.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
}

void UploadListModelTest::numberColumnShowsRecordIndexPlusOne() {
    UploadListModel model;
    model.replaceRows(sampleRows(12));
    const auto number = [&](int row) { return model.index(row, UploadListModel::tv_No).data().toString(); };
    QCOMPARE(number(0), u"1"_s);
    QCOMPARE(number(9), u"10"_s);
    QCOMPARE(number(11), u"12"_s);
    QCOMPARE(model.index(11, UploadListModel::tv_FileName).data().toString(), u"1234567811_cam.mp4"_s);

    // A rebuilt list counts from one again.
    model.replaceRows(sampleRows(2));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(number(1), u"2"_s);
    QVERIFY(!model.index(2, UploadListModel::tv_No).isValid());
}

void UploadListModelTest::onlyInvoiceNumberIsEditable_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("editable");

    QTest::newRow("tv_No") << int(UploadListModel::tv_No) << false;
    QTest::newRow("tv_Date") << int(UploadListModel::tv_Date) << false;
    QTest::newRow("tv_InvoiceNo") << int(UploadListModel::tv_InvoiceNo) << true;
    QTest::newRow("tv_FileName") << int(UploadListModel::tv_FileName) << false;
    QTest::newRow("tv_Upload_YN") << int(UploadListModel::tv_Upload_YN) << false;
    QTest::newRow("tv_Msg") << int(UploadListModel::tv_Msg) << false;
}

void UploadListModelTest::onlyInvoiceNumberIsEditable() {
    QFETCH(int, column);
    QFETCH(bool, editable);

    UploadListModel model;
    model.replaceRows(sampleRows(3));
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

void UploadListModelTest::flagColumnIsCentred() {
    UploadListModel model;
    model.replaceRows(sampleRows(1));
    for (int column = 0; column < model.columnCount(); ++column) {
        const int alignment = model.index(0, column).data(Qt::TextAlignmentRole).toInt();
        const bool centred = (alignment & Qt::AlignHCenter) != 0;
        QVERIFY2(centred == (column == UploadListModel::tv_Upload_YN), qPrintable(QString::number(column)));
    }
}

int runUploadListModelTests(int argc, char** argv) {
    UploadListModelTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "upload_list_model_test.moc"
