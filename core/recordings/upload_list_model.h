#pragma once

#include "recordings/listed_stamp.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace recordings {

// One recording of the working day.
struct UploadRow {
    QString date;      // "yyyy-mm-dd"
    QString invoiceNo; // the operator may edit it; nothing reads it back
    QString fileName;  // as shown: trimmed, unreadable bytes and line breaks as replacement characters
    bool sent = false; // the recording reached the storage server
    QString message;
    QByteArray storedName = {};             // the exact name on disk, when the row came from a listing
    std::optional<ListedStamp> listed = {}; // as that listing saw the file

    // The name of the row's file on disk; a row made without a listing names it by fileName.
    QByteArray nameOnDisk() const;
};

// The row's upload flag as the grid shows it: "Y" once sent, else "N".
QString flagText(const UploadRow& row);

// The upload list the window's grid shows. The number column is the row index + 1, worked out
// when shown. Changes made by the operations arrive as one reset or one change per operation.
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
    // Applies edits to many rows with a single change notice.
    template <typename Edit> void updateRows(Edit edit);
    void setSent(int index, bool sent);
    void markUploaded(int index);
    void setMessage(int index, const QString& message);

private:
    void rowsChanged(int first, int last);

    QList<UploadRow> m_rows;
};

template <typename Edit> void UploadListModel::updateRows(Edit edit) {
    if (m_rows.isEmpty())
        return;
    for (int index = 0; index < m_rows.size(); ++index)
        edit(m_rows[index]);
    rowsChanged(0, m_rows.size() - 1);
}

} // namespace recordings
