/*
 * Names each control with an inline const QString whose text equals the constant's own name, so
 * tests and tools can find a control with findChild by that text. Because they are inline, each
 * constant is one object shared by every file that includes the header. MainWindow sets most of
 * these names, and ParcelSearchBox sets the three search ones. Changing a string breaks any lookup
 * that still uses the old text, while renaming a constant alone leaves the name at run time
 * unchanged.
 */
#pragma once

#include <QString>

// The object names of the window's controls, for the tests and tools that find them.
namespace object_names {
// Set on the window itself, so lookups of the other names can start from it.
inline const QString mainWindow = QStringLiteral("mainWindow");
inline const QString panes = QStringLiteral("panes");
inline const QString uploadListPanel = QStringLiteral("uploadListPanel");
inline const QString settingsPanel = QStringLiteral("settingsPanel");
inline const QString recordingsRootBox = QStringLiteral("recordingsRootBox");
inline const QString recordingsRootLabel = QStringLiteral("recordingsRootLabel");
inline const QString retentionBox = QStringLiteral("retentionBox");
inline const QString retentionLabel = QStringLiteral("retentionLabel");
inline const QString maxKbpsBox = QStringLiteral("maxKbpsBox");
inline const QString maxKbpsLabel = QStringLiteral("maxKbpsLabel");
inline const QString reloadSettingsButton = QStringLiteral("reloadSettingsButton");
inline const QString openRecordingsButton = QStringLiteral("openRecordingsButton");
inline const QString dayPanel = QStringLiteral("dayPanel");
inline const QString dayLabel = QStringLiteral("dayLabel");
inline const QString dayPicker = QStringLiteral("dayPicker");
inline const QString loadDayButton = QStringLiteral("loadDayButton");
inline const QString uploadButton = QStringLiteral("uploadButton");
inline const QString parcelSearch = QStringLiteral("parcelSearch");
inline const QString searchLabel = QStringLiteral("searchLabel");
inline const QString searchBox = QStringLiteral("searchBox");
inline const QString uploadList = QStringLiteral("uploadList");
inline const QString rowMenu = QStringLiteral("rowMenu");
// These three name QAction objects that are children of the row menu, not widgets, so a lookup for
// them must ask for QAction.
inline const QString markNotSentAction = QStringLiteral("markNotSentAction");
inline const QString playAction = QStringLiteral("playAction");
inline const QString openFolderAction = QStringLiteral("openFolderAction");
inline const QString uploadProgress = QStringLiteral("uploadProgress");
inline const QString passProgress = QStringLiteral("passProgress");
inline const QString fileProgress = QStringLiteral("fileProgress");
inline const QString workPanel = QStringLiteral("workPanel");
inline const QString workButtons = QStringLiteral("workButtons");
inline const QString startButton = QStringLiteral("startButton");
inline const QString stopButton = QStringLiteral("stopButton");
inline const QString lastCommand = QStringLiteral("lastCommand");
inline const QString historyPane = QStringLiteral("historyPane");
inline const QString statusLine = QStringLiteral("statusLine");
} // namespace object_names
