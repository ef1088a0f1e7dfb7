#include "status_line.h"

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("statusLine"));
    setAccessibleName(QStringLiteral("statusLine"));
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont larger = font();
    larger.setPointSize(12);
    setFont(larger);
    setContentsMargins(8, 4, 8, 4);
    showStatus({});
}

void StatusLine::showStatus(const cycle::WorkStatus& status) {
    setText(cycle::statusLineText(status));
    setStyleSheet(status.failing ? QStringLiteral("QLabel { background-color: #F8D0D0; color: #800000; }")
                                 : QStringLiteral("QLabel { background-color: #E8F0E8; }"));
}
