#include "engine/engine_thread.h"

#include <future>

namespace engine {

class EngineThread::Runner : public QThread {
public:
    explicit Runner(EngineConfig config) : m_config(std::move(config)) {}

    std::future<Engine*> engineMade() { return m_made.get_future(); }

protected:
    void run() override {
        Engine engine(std::move(m_config));
        m_made.set_value(&engine);
        exec();
    }

private:
    EngineConfig m_config;
    std::promise<Engine*> m_made;
};

EngineThread::EngineThread(EngineConfig config) {
    auto runner = std::make_unique<Runner>(std::move(config));
    std::future<Engine*> made = runner->engineMade();
    runner->start();
    m_engine = made.get();
    m_thread = std::move(runner);
}

EngineThread::~EngineThread() {
    finish();
}

void EngineThread::post(const Command& command) {
    if (m_engine)
        m_engine->post(command);
}

void EngineThread::finish() {
    if (!m_engine)
        return;
    m_engine->post({Command::Kind::Close});
    // Queued behind the close: the thread ends once the engine has carried it out.
    QMetaObject::invokeMethod(
        m_engine, [thread = m_thread.get()] { thread->quit(); }, Qt::QueuedConnection);
    m_thread->wait();
    m_engine = nullptr;
}

} // namespace engine
