#pragma once

#include "upload_list_filter.h"
#include "upload_list_model.h"

#include "common/work_settings.h"
#include "engine/engine_thread.h"

#include <QWidget>

class QAction;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class ParcelSearchBox;
class StatusLine;
class UploadListView;

// The main window: shows what the engine tells and posts the operator's commands to it, and nothing
// else passes between them. The engine works on a thread of its own, so the window answers whatever
// the engine is doing; closing the window closes the engine.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(engine::EngineThread& engine, QWidget* parent = nullptr);
    ~MainWindow() override;

    UploadListModel& uploadList() { return m_list; }
    // An installer asked the program to close: the operation log says so, then the window closes.
    void closeForInstall();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QGroupBox* buildSettingsPanel();
    QGroupBox* buildDayPanel();
    UploadListView* buildUploadList();
    QWidget* buildUploadProgress();
    QFrame* buildWorkPanel();
    void connectEngine();
    void connectCommands();
    void post(const engine::Command& command);
    // The one way the engine is closed: the window's close, an installer's, the session's end.
    void closeEngine();

    void showWorkSettings(const common::WorkSettings& settings);
    void showListedClips(const QDate& day, const recordings::ListedClips& clips);
    void showWorkingDay(const QDate& day);
    void showState(const engine::EngineState& state);
    void showPassProgress(int row, int rows);
    void showFileProgress(qint64 sent, qint64 total);
    void showOutcome(const upload::ClipOutcome& outcome);
    void showMarkedNotSent(int row);
    int focusedRow() const;

    void openRecordingsRoot();
    void markSelectedNotSent();
    // Where the clip of a row lies.
    QString clipPath(int row) const;
    void playFocusedRecording();
    void openFocusedRecordingFolder();

    engine::EngineThread& m_engine;
    UploadListModel m_list;
    UploadListFilter m_shownList{m_list}; // what the grid shows of the upload list
    QDate m_listedDay;                    // the day the list shows
    common::WorkSettings m_workSettings;  // as the engine last told them
    bool m_shown = false;
    QString m_closeReason; // for the operation log, when an installer asked

    QLineEdit* m_recordingsRootBox = nullptr;
    QLineEdit* m_retentionBox = nullptr;
    QLineEdit* m_maxKbpsBox = nullptr;
    QPushButton* m_reloadSettingsButton = nullptr;
    QPushButton* m_openRecordingsButton = nullptr;
    QGroupBox* m_dayPanel = nullptr;
    QDateEdit* m_dayPicker = nullptr;
    QPushButton* m_loadDayButton = nullptr;
    QPushButton* m_uploadButton = nullptr;
    UploadListView* m_uploadList = nullptr;
    QMenu* m_rowMenu = nullptr;
    QAction* m_markNotSentAction = nullptr;
    QAction* m_playAction = nullptr;
    QAction* m_openFolderAction = nullptr;
    QWidget* m_uploadProgress = nullptr;
    QProgressBar* m_passProgress = nullptr;
    QProgressBar* m_fileProgress = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QLabel* m_lastCommand = nullptr;
    QPlainTextEdit* m_historyPane = nullptr;
    StatusLine* m_statusLine = nullptr;
};
