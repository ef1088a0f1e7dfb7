/*
 * Extends the table view in two ways. commitEdit pushes an open cell editor's text into the model
 * and closes the editor. Tool-tip events on the viewport are answered with the cell's full text,
 * but only when that text is wider than the cell.
 */
#include "upload_list_view.h"

#include <QHelpEvent>
#include <QToolTip>

void UploadListView::commitEdit() {
    if (state() != EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

QString UploadListView::clippedTextAt(const QPoint& at) const {
    const QModelIndex index = indexAt(at);
    if (!index.isValid())
        return {};
    const QString text = index.data(Qt::DisplayRole).toString();
    // The item delegate leaves a margin on either side of the text.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int room = visualRect(index).width() - 2 * margin;
    // With a 100-pixel cell and a margin of 3, room is 94, so a text 95 pixels wide is returned.
    return fontMetrics().horizontalAdvance(text) > room ? text : QString();
}

bool UploadListView::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString text = clippedTextAt(help->pos());
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), text, viewport(), visualRect(indexAt(help->pos())));
    return true;
}
