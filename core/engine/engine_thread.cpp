#include "engine/engine_thread.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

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

EngineThread::EngineThread(EngineConfig config) : m_closeWaitMs(config.timings.closeWaitMs) {
    auto runner = std::make_unique<Runner>(std::move(config));
    std::future<Engine*> made = runner->engineMade();
    // A thread that finish() had to leave behind deletes itself once it ends.
    QObject::connect(runner.get(), &QThread::finished, runner.get(), &QObject::deleteLater);
    runner->start();
    m_engine = made.get();
    m_thread = std::move(runner);
    m_ended = false;
}

EngineThread::~EngineThread() {
    finish();
}

void EngineThread::post(const Command& command) {
    const QMutexLocker lock(&m_mutex);
    if (m_engine)
        m_engine->post(command);
}

bool EngineThread::finish(const QString& reason) {
    {
        const QMutexLocker lock(&m_mutex);
        if (!m_engine)
            return m_ended;
        m_engine->post({Command::Kind::Close, {}, {}, reason});
        // Queued behind the close: the thread ends once the engine has carried it out.
        QMetaObject::invokeMethod(
            m_engine, [thread = m_thread.get()] { thread->quit(); }, Qt::QueuedConnection);
        m_engine = nullptr;
    }
    m_ended = m_thread->wait(QDeadlineTimer(m_closeWaitMs));
    // Deleting a running thread would end the program with a crash.
    if (m_ended)
        m_thread.reset();
    else
        m_thread.release();
    return m_ended;
}

} // namespace engine
