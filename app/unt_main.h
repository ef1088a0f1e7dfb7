/*
 * Declares the main window, a QWidget that owns a cycle::Workstation by value, built from the
 * WorkstationConfig passed to its constructor, and lends it out through workstation(). An
 * UploadListFilter member gives the grid its filtered, sorted view of the upload list. The other
 * members are the window's child controls, held as raw pointers that start out null. Show and
 * close events are overridden, and the button and menu handlers are private, so only the window
 * itself can connect them to its controls.
 */
#pragma once

#include "cycle/workstation.h"
#include "recordings/upload_list_filter.h"

#include <QWidget>

class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QAction;
class QProgressBar;
class ParcelSearchBox;
class StatusLine;
class UploadListView;

// The main window: shows the workstation and forwards the operator's commands to it.
class Tfrm_Main : public QWidget {
    Q_OBJECT
public:
    explicit Tfrm_Main(cycle::WorkstationConfig config, QWidget* parent = nullptr);
    ~Tfrm_Main() override;

    // Returns a reference to the member itself, so it stays usable only while this window lives.
    cycle::Workstation& workstation() { return m_workstation; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void buildControls();
    void showSettings();

    void showWorkState(bool working);
    void showPassActive(bool active);
    int focusedRow() const;

    void cxBtn_Load_IniClick();
    void cxBtn_OpenDirClick();
    void cxBtn_Load_VideoClick();
    void cxBtn_Self_UploadClick();
    void cxBtn_StartClick();
    void cxBtn_StopClick();
    void N1Click();
    void N2Click();
    void N3Click();

    // Members are built in declaration order, so anything m_shownList is built from inside
    // m_workstation exists only because m_workstation is declared first; keep this order.
    cycle::Workstation m_workstation;
    recordings::UploadListFilter m_shownList; // what the grid shows of the upload list
    bool m_shown = false;

    // Every control pointer from here down stays null until it is assigned, so code that can run
    // before then must check for null.
    QSplitter* cxSplitter1 = nullptr;
    QGroupBox* cxGroupBox1 = nullptr;
    QGroupBox* cxGroupBox2 = nullptr;
    QLabel* cxLabel1 = nullptr;
    QLineEdit* cxEdt_SavePath = nullptr;
    QLabel* cxLabel2 = nullptr;
    QLineEdit* cxEdt_Day = nullptr;
    QLabel* cxLabel_MaxKbps = nullptr;
    QLineEdit* cxEdt_MaxKbps = nullptr;
    QPushButton* cxBtn_Load_Ini = nullptr;
    QPushButton* cxBtn_OpenDir = nullptr;
    QGroupBox* cxGB_Select = nullptr;
    QLabel* cxLabel3 = nullptr;
    QDateEdit* cxDE_History_day = nullptr;
    QPushButton* cxBtn_Load_Video = nullptr;
    QPushButton* cxBtn_Self_Upload = nullptr;
    QWidget* cxGrid1 = nullptr;
    UploadListView* tv = nullptr;
    QWidget* uploadProgress = nullptr;
    QProgressBar* pb_Pass = nullptr;
    QProgressBar* pb_File = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr;
    QAction* N2 = nullptr;
    QAction* N3 = nullptr;
    ParcelSearchBox* parcelSearch = nullptr;
    QFrame* cxGroupBox3 = nullptr;
    QFrame* cxGroupBox4 = nullptr;
    QPushButton* cxBtn_Start = nullptr;
    QPushButton* cxBtn_Stop = nullptr;
    QLabel* Panel1 = nullptr;
    QPlainTextEdit* cxMo_History = nullptr;
    StatusLine* statusLine = nullptr;
};
