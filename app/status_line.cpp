/*
 * Builds the status line's text and colour from the engine's latest state and work status.
 * showStatus and showState each store their half and then redraw through showBoth, so the line
 * always joins the last value of both, whichever arrived last. statusText puts the engine's phase
 * parts first and the work status after them, joined by wide separators. The same text goes to the
 * tooltip, because the label may be narrower than the line.
 */
#include "status_line.h"

#include "object_names.h"
#include "ui_texts.h"

namespace {

QString statusTime(const QDateTime& at) {
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Idle gives no parts, so the line starts with the unsent count; Closing returns its caption alone
// and drops any waiting-command count. For example, an upload pass with 2 commands waiting gives
// two parts: the upload caption, then the waiting count.
QStringList stateParts(const engine::EngineState& state) {
    using Phase = engine::EngineState::Phase;
    QStringList parts;
    switch (state.phase()) {
    case Phase::Idle:
        return parts;
    case Phase::Closing:
        return {ui_texts::stateClosing};
    case Phase::Stopping:
        parts << ui_texts::stateStopping;
        break;
    case Phase::Passing:
        parts << (state.pass == engine::EngineState::Pass::Upload ? ui_texts::stateUploadPass
                                                                  : ui_texts::stateWorkPass);
        break;
    }
    if (state.commandsWaiting > 0)
        parts << ui_texts::stateCommandsWaiting.arg(state.commandsWaiting);
    return parts;
}

QString statusText(const engine::EngineState& state, const engine::WorkStatus& status) {
    QStringList parts = stateParts(state);
    // A start failure shows its reason, and the next try's time only when one is set.
    if (!status.startFailure.isEmpty())
        parts << ui_texts::statusStartFailed + status.startFailure +
                     (status.nextStartTry.isValid()
                          ? ui_texts::statusNextStartTry.arg(statusTime(status.nextStartTry))
                          : QString());
    if (status.ledgerUnwritable)
        parts << ui_texts::statusLedgerUnwritable;
    if (status.clockInDoubt)
        parts << ui_texts::statusClockInDoubt;
    if (status.roomShort)
        parts << ui_texts::statusRoomShort;
    // An unknown unsent count shows as a dash, never as zero.
    parts << (status.unsent ? ui_texts::statusUnsent.arg(*status.unsent) : ui_texts::statusUnsentUnknown);
    // value_or(0) keeps both an absent count and a zero count off the line.
    if (status.keptPastRetention.value_or(0) > 0)
        parts << ui_texts::statusKeptPastRetention.arg(*status.keptPastRetention);
    parts << (status.lastUpload.isValid() ? ui_texts::statusLastUpload + statusTime(status.lastUpload)
                                          : ui_texts::statusNoUpload);
    if (status.lastFailureAt.isValid())
        parts << ui_texts::statusLastFailure + statusTime(status.lastFailureAt) + QStringLiteral(" : ") +
                     status.lastFailure;
    return parts.join(QStringLiteral("   |   "));
}

} // namespace

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    setObjectName(object_names::statusLine);
    setAccessibleName(ui_texts::statusLineName);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont larger = font();
    larger.setPointSize(12);
    setFont(larger);
    setContentsMargins(8, 4, 8, 4);
    // A long failure text must not widen the window; the whole line stays in the tooltip.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    showBoth();
}

void StatusLine::showStatus(const engine::WorkStatus& status) {
    m_status = status;
    showBoth();
}

void StatusLine::showState(const engine::EngineState& state) {
    m_state = state;
    showBoth();
}

void StatusLine::showBoth() {
    const engine::WorkStatus& status = m_status;
    const QString text = statusText(m_state, status);
    setText(text);
    setToolTip(text);
    // The red style follows the same flags that add warning parts, plus failing, which adds no
    // part of its own; the last failure's text appears only while its time is valid.
    const QString style = status.failing || !status.startFailure.isEmpty() || status.ledgerUnwritable ||
                                  status.clockInDoubt || status.roomShort
                              ? QStringLiteral("QLabel { background-color: #F8D0D0; color: #800000; }")
                              : QStringLiteral("QLabel { background-color: #E8F0E8; }");
    // Setting a style sheet polishes the widget again, even an unchanged one.
    if (style != styleSheet())
        setStyleSheet(style);
}
