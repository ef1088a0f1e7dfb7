#pragma once

#include "engine/engine.h"
#include "recordings/upload_list_filter.h"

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

// The main window: shows the engine and forwards the operator's commands to it.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(engine::EngineConfig config, QWidget* parent = nullptr);
    ~MainWindow() override;

    engine::Engine& engine() { return m_engine; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QGroupBox* buildSettingsPanel();
    QGroupBox* buildDayPanel();
    UploadListView* buildUploadList();
    QWidget* buildUploadProgress();
    QFrame* buildWorkPanel();
    void connectWorkstation();
    void connectCommands();
    // Runs once the window is on screen: the working day, the upload addresses, the settings.
    void startUp();

    void showSettings();
    void showWorkState(bool working);
    void showPassActive(bool active);
    int focusedRow() const;

    void reloadSettings();
    void openRecordingsRoot();
    void loadDay();
    void uploadShownList();
    void markSelectedNotSent();
    void playFocusedRecording();
    void openFocusedRecordingFolder();

    engine::Engine m_engine;
    recordings::UploadListFilter m_shownList; // what the grid shows of the upload list
    bool m_shown = false;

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
