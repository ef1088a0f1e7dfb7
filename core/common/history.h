#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

namespace common {

// The operator's running account of events. The window appends each line to its history pane.
class History : public QObject {
    Q_OBJECT
public:
    explicit History(std::function<QDateTime()> now, QObject* parent = nullptr)
        : QObject(parent), m_now(std::move(now)) {}

    // An event: a line with the time, then the message.
    void report(const QString& message);
    // A single line as given.
    void add(const QString& line) { emit lineAdded(line); }

    QDateTime now() const { return m_now(); }

signals:
    void lineAdded(const QString& line);

private:
    std::function<QDateTime()> m_now;
};

} // namespace common
