#pragma once

#include "engine/engine.h"

#include <QRegularExpression>
#include <QStringList>

#include <utility>

// The lines the history pane gets from an engine, and what the fault tests look for in them.
class HistoryLines {
public:
    explicit HistoryLines(engine::Engine& engine) {
        QObject::connect(&engine.history(), &common::History::lineAdded,
                         [this](const QString& line) { m_lines << line; });
    }
    // The lines added since the last call.
    QStringList take() { return std::exchange(m_lines, {}); }

    static QStringList startingWith(const QStringList& lines, const QString& prefix) {
        QStringList found;
        for (const QString& line : lines)
            if (line.startsWith(prefix))
                found.append(line);
        return found;
    }
    // The file names of the lines that tell of an upload ("hh:mm:ss NAME업로드").
    static QStringList uploads(const QStringList& lines) {
        static const QRegularExpression uploaded(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d (.+)업로드$"));
        QStringList names;
        for (const QString& line : lines)
            if (const auto match = uploaded.match(line); match.hasMatch())
                names.append(match.captured(1));
        return names;
    }

private:
    QStringList m_lines;
};

// The upload flag of the listed clip named fileName, as the grid shows it: "Y" or "N"; empty when
// none is listed by that name.
inline QString flagOf(const recordings::ListedClips& clips, const QString& fileName) {
    for (const recordings::ListedClip& clip : clips)
        if (clip.shownName == fileName)
            return clip.sent ? QStringLiteral("Y") : QStringLiteral("N");
    return {};
}
