#include "status_line.h"

#include "ui_texts.h"

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("statusLine"));
    setAccessibleName(ui_texts::statusLineName);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont larger = font();
    larger.setPointSize(12);
    setFont(larger);
    setContentsMargins(8, 4, 8, 4);
    // A long failure text must not widen the window; the whole line stays in the tooltip.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    showStatus({});
}

void StatusLine::showStatus(const cycle::WorkStatus& status) {
    const QString text = cycle::statusLineText(status);
    setText(text);
    setToolTip(text);
    const QString style = status.failing || status.ledgerUnwritable
                              ? QStringLiteral("QLabel { background-color: #F8D0D0; color: #800000; }")
                              : QStringLiteral("QLabel { background-color: #E8F0E8; }");
    // Setting a style sheet polishes the widget again, even an unchanged one.
    if (style != styleSheet())
        setStyleSheet(style);
}
