#pragma once

namespace engine {

// What the engine is doing, as one value: the engine changes it in one place and tells the window
// every change; the window shows it and enables its controls from it.
struct EngineState {
    // idle: no pass runs; passing: one runs; stopping: a Stop waits while one runs; closing: Close
    // came, nothing new starts.
    enum class Phase { Idle, Passing, Stopping, Closing };
    enum class Pass { None, Work, Upload }; // Upload: the operator's upload of the list

    bool working = false;     // Start took effect: a work pass every tick interval
    Pass pass = Pass::None;   // the pass that runs
    bool uploadAsked = false; // an upload of the list is posted or runs; a second is not taken
    int commandsWaiting = 0;  // posted, not carried out yet: behind the pass while one runs
    int stopsWaiting = 0;     // of those, the Stops
    bool closing = false;

    Phase phase() const {
        if (closing)
            return Phase::Closing;
        if (pass == Pass::None)
            return Phase::Idle;
        return stopsWaiting > 0 ? Phase::Stopping : Phase::Passing;
    }

    bool operator==(const EngineState&) const = default;
};

} // namespace engine
