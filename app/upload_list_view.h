#pragma once

#include <QTableView>

// The upload list grid. It can commit a cell edit in progress, so that an operation reading the
// list sees what the operator typed.
class UploadListView : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;

    void commitEdit() {
        if (state() != EditingState)
            return;
        if (QWidget* editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
};
