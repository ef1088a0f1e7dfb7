#pragma once

#include "upload_list_model.h"

#include <QSortFilterProxyModel>

// The upload list as the grid shows it: only the rows answering the search text, in the order of
// the column the operator sorted by. It changes what is shown, never the list and its upload
// order; commands on a shown row reach its list row through listRow().
class UploadListFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit UploadListFilter(UploadListModel& list, QObject* parent = nullptr);

    void setSearchText(const QString& text);
    // The list row shown at index; -1 for an invalid index.
    int listRow(const QModelIndex& index) const;
    // Where the list row shows; invalid while the search hides it.
    QModelIndex shownIndex(int listRow, int column) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    UploadListModel& m_list;
    QString m_text;
};
