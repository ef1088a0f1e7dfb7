#include "upload/day_ledger.h"

namespace upload {

namespace {

// A ledger that is not there has the empty stamp: no file on disk has inode 0.
platform::FileStamp stampOf(const QString& path) {
    return platform::fileStamp(platform::nativePath(path)).value_or(platform::FileStamp{});
}

} // namespace

DayLedger::DayLedger(QString path, std::function<void(bool writable)> writable)
    : m_path(std::move(path)), m_writable(std::move(writable)) {}

common::Result<void> DayLedger::load() {
    m_stamp.reset();
    return readIfChanged();
}

common::Result<void> DayLedger::probe() {
    if (const auto read = readIfChanged(); !read)
        return read;
    return save();
}

common::Result<void> DayLedger::record(const QString& name, bool exactly) {
    if (const auto read = readIfChanged(); !read)
        return read;
    if (exactly)
        m_lines.setExactValue(name, QStringLiteral("1"));
    else
        m_lines.setValue(name, QStringLiteral("1"));
    return save();
}

common::Result<void> DayLedger::readIfChanged() {
    // Stamped before reading: a change made during the read shows as a new stamp next time.
    const platform::FileStamp stamp = stampOf(m_path);
    if (m_stamp == stamp)
        return {};
    m_stamp.reset();
    if (stamp == platform::FileStamp{}) {
        m_lines = logs::LineListFile();
    } else if (const auto loaded = m_lines.load(m_path); !loaded) {
        return loaded;
    }
    m_stamp = stamp;
    return {};
}

common::Result<void> DayLedger::save() {
    const auto saved = m_lines.save(m_path);
    if (saved)
        m_stamp = stampOf(m_path);
    else
        m_stamp.reset(); // the file no longer matches what is held here
    if (m_writable)
        m_writable(saved.ok());
    return saved;
}

} // namespace upload
