// What every system does alike through Qt.
#include "platform/folder_order.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <utility>

namespace platform {

// Each name is decoded once and sorted with its bytes; text compared without case decides, and
// equal texts fall back to the raw bytes, giving one fixed order. Example: "b", "a", "A" become
// "A", "a", "b".
void sortAsOperatorsRead(QList<QByteArray>& names) {
    QList<std::pair<QString, QByteArray>> named;
    named.reserve(names.size());
    for (const QByteArray& name : std::as_const(names))
        named.append({nameText(name), name});
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
        const int byText = a.first.compare(b.first, Qt::CaseInsensitive);
        return byText != 0 ? byText < 0 : a.second < b.second;
    });
    names.clear();
    for (const auto& [text, name] : named)
        names.append(name);
}

QString executableDirectory() {
    return QCoreApplication::applicationDirPath();
}

common::Result<void> makeFolder(const QString& path) {
    // mkpath also succeeds when the folder already exists.
    if (QDir().mkpath(path))
        return {};
    return common::failure(QStringLiteral("Cannot create folder \"%1\"").arg(path));
}

} // namespace platform
