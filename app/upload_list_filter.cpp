/*
 * Filters the upload list by the trimmed search text, matched against each row's invoice number
 * and file name, and sorts the number column by list position rather than as text; listRow and
 * shownIndex translate between the grid's indexes and list rows.
 */
#include "upload_list_filter.h"

#include "common/text.h"
#include "recordings/parcel_search.h"

UploadListFilter::UploadListFilter(UploadListModel& list, QObject* parent)
    : QSortFilterProxyModel(parent), m_list(list) {
    setSourceModel(&list);
}

void UploadListFilter::setSearchText(const QString& text) {
    // The text is trimmed before the comparison, so adding only surrounding spaces leaves the
    // filter as it was and no rows are filtered again.
    const QString trimmed = common::trimText(text);
    if (trimmed == m_text)
        return;
    m_text = trimmed;
    invalidateRowsFilter();
}

int UploadListFilter::listRow(const QModelIndex& index) const {
    const QModelIndex source = mapToSource(index);
    return source.isValid() ? source.row() : -1;
}

QModelIndex UploadListFilter::shownIndex(int listRow, int column) const {
    return mapFromSource(m_list.index(listRow, column));
}

bool UploadListFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (m_text.isEmpty())
        return true;
    const UploadRow& row = m_list.row(sourceRow);
    return recordings::matchesSearch(row.invoiceNo, row.fileName, m_text);
}

bool UploadListFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // The number column counts the upload order; as text, "10" would come before "9".
    if (left.column() == UploadListModel::NumberColumn)
        return left.row() < right.row();
    return QSortFilterProxyModel::lessThan(left, right);
}
