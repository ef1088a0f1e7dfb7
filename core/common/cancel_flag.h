#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace common {

// A flag one thread raises and another looks at, or waits on: raised once, it stays raised.
class CancelFlag {
public:
    void raise() {
        {
            const std::lock_guard lock(m_mutex);
            m_raised = true;
        }
        m_changed.notify_all();
    }

    bool raised() const {
        const std::lock_guard lock(m_mutex);
        return m_raised;
    }

    // Sleeps ms milliseconds, without spinning, unless the flag is or gets raised; true when it was.
    bool waitFor(int ms) const {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_raised; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_raised = false;
};

} // namespace common
