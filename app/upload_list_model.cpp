/*
 * Serves the upload rows to Qt views as a flat six-column table with no child rows. The number
 * column is computed from the row index, the other columns come from the row's fields, and the
 * row's upload proof is the tool tip for each of its cells. Only the invoice column is editable,
 * and an edit writes the row's invoice number. A new listing replaces all rows in one model reset,
 * while editRow changes one row in place and reports that whole row as changed.
 */
#include "upload_list_model.h"

#include "row_texts.h"

QString flagText(const UploadRow& row) {
    return row.sent ? row_texts::flagSent : row_texts::flagNotSent;
}

namespace {

// Indexed by Column, so the order must follow the enum; the number column's caption is empty.
const QString captions[] = {QString(),
                            row_texts::dateColumn,
                            row_texts::invoiceNoColumn,
                            row_texts::fileNameColumn,
                            row_texts::uploadYNColumn,
                            row_texts::messageColumn};

// Any column not named here, MessageColumn included, gives the message; data answers NumberColumn
// before it calls this.
QString field(const UploadRow& row, int column) {
    switch (column) {
    case UploadListModel::DateColumn:
        return row.date;
    case UploadListModel::InvoiceColumn:
        return row.invoiceNo;
    case UploadListModel::FileNameColumn:
        return row.fileName;
    case UploadListModel::SentColumn:
        return flagText(row);
    default:
        return row.message;
    }
}

} // namespace

int UploadListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows.size();
}

int UploadListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Record 0 shows as "1" and record 9 as "10".
QString UploadListModel::numberText(int recordIndex) {
    return QString::number(recordIndex + 1);
}

QVariant UploadListModel::data(const QModelIndex& index, int role) const {
    // A row past the end gets no data at all, not even an alignment or a tip.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == Qt::TextAlignmentRole && index.column() == SentColumn)
        return QVariant(Qt::AlignCenter);
    // Each column of a row gets the same tip, and an empty proof gives no tip at all.
    if (role == Qt::ToolTipRole)
        return m_rows.at(index.row()).proof.isEmpty() ? QVariant() : QVariant(m_rows.at(index.row()).proof);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    if (index.column() == NumberColumn)
        return numberText(index.row());
    return field(m_rows.at(index.row()), index.column());
}

bool UploadListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // flags only allows edits on the invoice column, so this write is reached only for that
    // column.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    m_rows[index.row()].invoiceNo = value.toString();
    emit dataChanged(index, index);
    return true;
}

QVariant UploadListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return captions[section];
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags UploadListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags shown = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return index.column() == InvoiceColumn ? shown | Qt::ItemIsEditable : shown;
}

void UploadListModel::replaceRows(QList<UploadRow> rows) {
    beginResetModel();
    // A reset rather than per-row signals, because the whole list is replaced and every earlier
    // index into it becomes invalid.
    m_rows = std::move(rows);
    endResetModel();
}

void UploadListModel::editRow(int index, const std::function<void(UploadRow&)>& edit) {
    if (index < 0 || index >= m_rows.size())
        return;
    edit(m_rows[index]);
    // The change covers columns 0 to ColumnCount - 1, that is 0 to 5, because the edit may touch
    // any field.
    emit dataChanged(this->index(index, 0), this->index(index, ColumnCount - 1));
}
