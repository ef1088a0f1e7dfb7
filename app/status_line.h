#pragma once

#include "engine/engine_state.h"
#include "engine/pass_account.h"

#include <QLabel>

// The line at the bottom of the window that an operator walking past reads: what runs and what
// waits behind it, what is still to send, when the last upload got through and the last failure.
// It turns red while uploads fail.
class StatusLine : public QLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    void showStatus(const engine::WorkStatus& status);
    void showState(const engine::EngineState& state);

private:
    void showBoth();

    engine::WorkStatus m_status;
    engine::EngineState m_state;
};
