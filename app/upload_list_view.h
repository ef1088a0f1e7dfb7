#pragma once

#include <QTableView>

// The upload list grid. It can commit a cell edit in progress, so that an operation reading the
// list sees what the operator typed, and a cell too narrow for its text shows it as a tool tip.
class UploadListView : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;

    void commitEdit();
    // The whole text of the cell at a point of the viewport, when the cell is too narrow to show
    // it; empty otherwise.
    QString clippedTextAt(const QPoint& at) const;

protected:
    bool viewportEvent(QEvent* event) override;
};
