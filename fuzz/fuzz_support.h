#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

// A broken rule ends the run the way a crash does, so libFuzzer keeps the input as an artifact.
[[noreturn]] inline void fail(const char* rule) {
    std::fprintf(stderr, "broken rule: %s\n", rule);
    std::abort();
}

inline void require(bool holds, const char* rule) {
    if (!holds)
        fail(rule);
}

inline QByteArray bytesOf(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// One folder for the whole run: inputs go to the same few paths again and again, which is much
// faster than a new folder per input. libFuzzer exits normally at the end, so the folder goes too.
inline QString scratchFolder() {
    static const QTemporaryDir folder;
    if (!folder.isValid())
        fail("the scratch folder can be created");
    return folder.path();
}

inline QString scratchPath(const QString& name) {
    return scratchFolder() + u'/' + name;
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
            "the input can be written to a scratch file");
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    require(file.open(QIODevice::ReadOnly), "a scratch file can be read back");
    return file.readAll();
}

// The bytes as UTF-16 code units, little-endian: any unit can occur, lone surrogates included,
// which UTF-8 decoding never produces.
inline QString utf16Units(const QByteArray& bytes) {
    QString text(bytes.size() / 2, Qt::Uninitialized);
    std::memcpy(text.data(), bytes.constData(), size_t(text.size()) * 2);
    return text;
}

// The two ways the targets read text from raw input: the low bit of the first byte picks UTF-16
// code units or UTF-8, the rest is the text.
inline QString textOf(const QByteArray& input) {
    if (input.isEmpty())
        return {};
    const QByteArray rest = input.mid(1);
    return (input.front() & 1) ? utf16Units(rest) : QString::fromUtf8(rest);
}

} // namespace fuzz
