#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// A clip of the working day as the grid shows it.
struct UploadRow {
    QString date;      // "yyyy-mm-dd"
    QString invoiceNo; // the operator may edit it; nothing reads it back
    QString fileName;  // as shown: trimmed, unreadable bytes and line breaks as replacement characters
    bool sent = false; // the clip reached the storage server
    QString message;
    QByteArray storedName = {}; // the exact name on disk
    // What the program recorded of the clip's upload, shown over the row: when and which bytes, so
    // customer service can show that the server's copy is this clip. Empty when nothing was.
    QString proof = {};
};

// The row's upload flag as the grid shows it: "Y" once sent, else "N".
QString flagText(const UploadRow& row);

// The upload list the window's grid shows. The number column is the row index + 1, worked out
// when shown. A new listing arrives as one reset, each outcome as a change of its row.
class UploadListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        NumberColumn,
        DateColumn,
        InvoiceColumn,
        FileNameColumn,
        SentColumn,
        MessageColumn,
        ColumnCount
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static QString numberText(int recordIndex);

    const QList<UploadRow>& rows() const { return m_rows; }
    const UploadRow& row(int index) const { return m_rows.at(index); }

    void replaceRows(QList<UploadRow> rows);
    // Applies an edit to one row; a row the list does not have is left alone.
    void editRow(int index, const std::function<void(UploadRow&)>& edit);

private:
    QList<UploadRow> m_rows;
};
