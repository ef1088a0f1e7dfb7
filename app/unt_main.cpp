/*
 * Builds the main window around a cycle::Workstation and wires the two together: workstation
 * signals drive the controls, and buttons and menu items call the workstation. buildControls
 * creates and lays out every widget, FormCreate empties the boxes, and the constructor connects
 * the signals after both have run. Start-up work waits until the window is first shown: FormShow
 * then sets the working day, fetches upload addresses, loads settings and starts work if asked.
 * The list view shows m_shownList, whose row order can differ from the workstation's list once
 * sorted, so view rows are turned into list rows before each workstation call. Closing the window
 * shuts the workstation down.
 */
#include "unt_main.h"

#include "desktop_shell.h"
#include "parcel_search_box.h"
#include "status_line.h"
#include "ui_texts.h"
#include "upload_list_view.h"

#include "common/text.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateEdit>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Weeks of unattended work must not grow the history pane without bound.
constexpr int historyPaneLineLimit = 5000;

// Each caller gets a fresh font; the window's own text is 8 points, the main controls 12.
QFont windowFont(int pointSize) {
    QFont font;
    // Tahoma where installed; otherwise a font that has the Korean captions.
    font.setFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("NanumGothic"), QStringLiteral("Noto Sans CJK KR")});
    font.setPointSize(pointSize);
    return font;
}

// The caption doubles as the accessible name, so a screen reader reads what the operator sees.
QPushButton* makeButton(const QString& name, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAccessibleName(caption);
    button->setFont(windowFont(12));
    return button;
}

// The accessible name goes on the buddy, not the label, so the box or date edit is announced by
// the caption; buddy must not be null.
QLabel* makeLabel(const QString& name, const QString& caption, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setBuddy(buddy);
    buddy->setAccessibleName(caption);
    return label;
}

// The format pattern is also the accessible name, since the bar's own text changes with its value.
QProgressBar* makeProgressBar(const QString& name, const QString& format, QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(name);
    bar->setFormat(format);
    bar->setAccessibleName(format);
    return bar;
}

// These boxes only show settings; their fixed widths keep the settings grid from shifting as texts
// change.
QLineEdit* makeReadOnlyBox(const QString& name, int width, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setFixedWidth(width);
    return box;
}

} // namespace

// m_shownList is built from the workstation's list, so m_workstation must be constructed before
// it.
Tfrm_Main::Tfrm_Main(cycle::WorkstationConfig config, QWidget* parent)
    : QWidget(parent), m_workstation(std::move(config)), m_shownList(m_workstation.uploadList()) {
    // The widgets must exist before the connections below; FormCreate leaves Stop disabled until
    // the work state says otherwise.
    buildControls();
    FormCreate();

    connect(&m_workstation.history(), &common::History::lineAdded, cxMo_History,
            &QPlainTextEdit::appendPlainText);
    connect(&m_workstation, &cycle::Workstation::settingsChanged, this, &Tfrm_Main::showSettings);
    // The working day is linked both ways: the workstation's change sets the date edit, and an
    // operator's change goes back; Qt emits dateChanged only when the date actually changes, which
    // keeps the pair from looping.
    connect(&m_workstation, &cycle::Workstation::workingDayChanged, cxDE_History_day, &QDateEdit::setDate);
    connect(cxDE_History_day, &QDateEdit::dateChanged, &m_workstation, &cycle::Workstation::setWorkingDay);
    connect(&m_workstation, &cycle::Workstation::workStateChanged, this, &Tfrm_Main::showWorkState);
    connect(&m_workstation, &cycle::Workstation::passActiveChanged, this, &Tfrm_Main::showPassActive);
    connect(&m_workstation, &cycle::Workstation::statusChanged, statusLine, &StatusLine::showStatus);
    // Each new row of a pass starts its file from zero; row 3 of 10 shows as 3 / 10 on the pass
    // bar.
    connect(&m_workstation, &cycle::Workstation::passProgress, this, [this](int row, int rows) {
        pb_Pass->setRange(0, rows);
        pb_Pass->setValue(row);
        pb_File->setValue(0);
    });
    // For example, 1.5 GiB sent of 3 GiB gives 500, which the bar's range of 0 to 1000 shows as
    // 50%.
    connect(&m_workstation, &cycle::Workstation::fileProgress, this, [this](qint64 sent, qint64 total) {
        // Per mille, so files beyond 2 GiB fit the bar's range.
        pb_File->setValue(total > 0 ? int(sent * 1000 / total) : 0);
    });
    connect(&m_workstation, &cycle::Workstation::operationStarted, tv, &UploadListView::commitEdit);
    // After each operation every column before the message column is sized to its contents; the
    // message column stretches instead.
    connect(&m_workstation, &cycle::Workstation::operationFinished, tv, [this] {
        for (int column = 0; column < recordings::UploadListModel::tv_Msg; ++column)
            tv->resizeColumnToContents(column);
    });
    // Item views report the click in viewport coordinates, so the point is mapped from the
    // viewport to place the menu under the cursor.
    connect(tv, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(tv->viewport()->mapToGlobal(at)); });
    connect(N1, &QAction::triggered, this, &Tfrm_Main::N1Click);
    connect(N2, &QAction::triggered, this, &Tfrm_Main::N2Click);
    connect(N3, &QAction::triggered, this, &Tfrm_Main::N3Click);
    connect(cxBtn_Load_Ini, &QPushButton::clicked, this, &Tfrm_Main::cxBtn_Load_IniClick);
    connect(cxBtn_OpenDir, &QPushButton::clicked, this, &Tfrm_Main::cxBtn_OpenDirClick);
    connect(cxBtn_Load_Video, &QPushButton::clicked, this, &Tfrm_Main::cxBtn_Load_VideoClick);
    connect(cxBtn_Self_Upload, &QPushButton::clicked, this, &Tfrm_Main::cxBtn_Self_UploadClick);
    connect(cxBtn_Start, &QPushButton::clicked, this, &Tfrm_Main::cxBtn_StartClick);
    connect(cxBtn_Stop, &QPushButton::clicked, this, &Tfrm_Main::cxBtn_StopClick);
}

Tfrm_Main::~Tfrm_Main() = default;

// The left side holds the settings box, the day selection, the parcel search, the list and the
// progress bars; the right side holds Start and Stop, Panel1 and the history pane. A splitter
// holds both sides, with the status line below it.
void Tfrm_Main::buildControls() {
    setObjectName(QStringLiteral("frm_Main"));
    setWindowTitle(ui_texts::windowTitle);
    setFont(windowFont(8));

    // Made without a parent; the splitter takes it over when it is added.
    cxGroupBox1 = new QGroupBox(ui_texts::uploadListGroup);
    cxGroupBox1->setObjectName(QStringLiteral("cxGroupBox1"));

    cxGroupBox2 = new QGroupBox(ui_texts::settingsGroup, cxGroupBox1);
    cxGroupBox2->setObjectName(QStringLiteral("cxGroupBox2"));
    cxGroupBox2->setFixedHeight(119);
    cxEdt_SavePath = makeReadOnlyBox(QStringLiteral("cxEdt_SavePath"), 314, cxGroupBox2);
    cxEdt_Day = makeReadOnlyBox(QStringLiteral("cxEdt_Day"), 98, cxGroupBox2);
    cxLabel1 = makeLabel(QStringLiteral("cxLabel1"), ui_texts::savePathLabel, cxEdt_SavePath, cxGroupBox2);
    cxLabel2 = makeLabel(QStringLiteral("cxLabel2"), ui_texts::retentionLabel, cxEdt_Day, cxGroupBox2);
    cxEdt_MaxKbps = makeReadOnlyBox(QStringLiteral("cxEdt_MaxKbps"), 98, cxGroupBox2);
    cxLabel_MaxKbps =
        makeLabel(QStringLiteral("cxLabel_MaxKbps"), ui_texts::maxKbpsLabel, cxEdt_MaxKbps, cxGroupBox2);
    cxBtn_Load_Ini = makeButton(QStringLiteral("cxBtn_Load_Ini"), ui_texts::loadSettingsButton, cxGroupBox2);
    cxBtn_OpenDir = makeButton(QStringLiteral("cxBtn_OpenDir"), ui_texts::openDirButton, cxGroupBox2);
    auto* settingsLayout = new QGridLayout(cxGroupBox2);
    settingsLayout->addWidget(cxLabel1, 0, 0);
    settingsLayout->addWidget(cxEdt_SavePath, 0, 1);
    settingsLayout->addWidget(cxBtn_Load_Ini, 0, 2);
    settingsLayout->addWidget(cxLabel2, 1, 0);
    auto* limitsLayout = new QHBoxLayout;
    limitsLayout->addWidget(cxEdt_Day);
    limitsLayout->addSpacing(12);
    limitsLayout->addWidget(cxLabel_MaxKbps);
    limitsLayout->addWidget(cxEdt_MaxKbps);
    limitsLayout->addStretch();
    settingsLayout->addLayout(limitsLayout, 1, 1);
    settingsLayout->addWidget(cxBtn_OpenDir, 1, 2);
    // The empty fourth column absorbs any extra width, so the boxes and buttons keep their sizes.
    settingsLayout->setColumnStretch(3, 1);

    cxGB_Select = new QGroupBox(ui_texts::selectGroup, cxGroupBox1);
    cxGB_Select->setObjectName(QStringLiteral("cxGB_Select"));
    cxGB_Select->setFixedHeight(58);
    cxDE_History_day = new QDateEdit(cxGB_Select);
    cxDE_History_day->setObjectName(QStringLiteral("cxDE_History_day"));
    cxDE_History_day->setCalendarPopup(true);
    cxDE_History_day->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    cxDE_History_day->setFont(windowFont(12));
    cxLabel3 = makeLabel(QStringLiteral("cxLabel3"), ui_texts::dayLabel, cxDE_History_day, cxGB_Select);
    cxLabel3->setFont(windowFont(12));
    cxBtn_Load_Video = makeButton(QStringLiteral("cxBtn_Load_Video"), ui_texts::loadVideoButton, cxGB_Select);
    cxBtn_Self_Upload =
        makeButton(QStringLiteral("cxBtn_Self_Upload"), ui_texts::selfUploadButton, cxGB_Select);
    auto* selectLayout = new QHBoxLayout(cxGB_Select);
    selectLayout->setContentsMargins(6, 0, 6, 2);
    selectLayout->addWidget(cxLabel3);
    selectLayout->addWidget(cxDE_History_day);
    selectLayout->addWidget(cxBtn_Load_Video);
    selectLayout->addWidget(cxBtn_Self_Upload);
    selectLayout->addStretch();

    cxGrid1 = new QWidget(cxGroupBox1);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    tv = new UploadListView(cxGrid1);
    // The view shows m_shownList, so a header sort reorders only what is shown, never the
    // workstation's list.
    tv->setModel(&m_shownList);
    tv->setObjectName(QStringLiteral("tv"));
    tv->setAccessibleName(ui_texts::uploadListGroup);
    tv->setFont(windowFont(12));
    // With single selection, N1Click's loop over selected rows meets at most one row.
    tv->setSelectionMode(QAbstractItemView::SingleSelection);
    tv->setSelectionBehavior(QAbstractItemView::SelectRows);
    tv->verticalHeader()->hide();
    tv->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The message column takes the width left over, so a message set during a pass fits at once;
    // the others are sized to their contents after each operation.
    tv->horizontalHeader()->setSectionResizeMode(recordings::UploadListModel::tv_Msg, QHeaderView::Stretch);
    tv->setContextMenuPolicy(Qt::CustomContextMenu);
    // A header click sorts the shown rows by its column, again the other way round; until then the
    // rows show in upload order.
    tv->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    tv->setSortingEnabled(true);
    auto* gridLayout = new QVBoxLayout(cxGrid1);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addWidget(tv);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(ui_texts::markNotSentItem);
    N1->setObjectName(QStringLiteral("N1"));
    N2 = PopupMenu1->addAction(ui_texts::viewRecordingItem);
    N2->setObjectName(QStringLiteral("N2"));
    N3 = PopupMenu1->addAction(ui_texts::openFolderItem);
    N3->setObjectName(QStringLiteral("N3"));
    // Built after the view has its model, since the search box is given both the shown list and
    // the view.
    parcelSearch = new ParcelSearchBox(m_workstation, m_shownList, *tv, cxGroupBox1);

    // Only these three columns get a start width; the rest are sized after the first operation.
    tv->setColumnWidth(recordings::UploadListModel::tv_No, 56);
    tv->setColumnWidth(recordings::UploadListModel::tv_Date, 84);
    tv->setColumnWidth(recordings::UploadListModel::tv_InvoiceNo, 92);

    uploadProgress = new QWidget(cxGroupBox1);
    uploadProgress->setObjectName(QStringLiteral("uploadProgress"));
    pb_Pass = makeProgressBar(QStringLiteral("pb_Pass"), ui_texts::passProgressFormat, uploadProgress);
    pb_File = makeProgressBar(QStringLiteral("pb_File"), ui_texts::fileProgressFormat, uploadProgress);
    // The range of 0 to 1000 matches the per mille values sent by the file progress connection.
    pb_File->setRange(0, 1000);
    auto* progressLayout = new QHBoxLayout(uploadProgress);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->addWidget(pb_Pass);
    progressLayout->addWidget(pb_File);
    // Hidden until showPassActive reports a pass under way.
    uploadProgress->hide();

    auto* leftLayout = new QVBoxLayout(cxGroupBox1);
    leftLayout->addWidget(cxGroupBox2);
    leftLayout->addWidget(cxGB_Select);
    leftLayout->addWidget(parcelSearch);
    leftLayout->addWidget(cxGrid1, 1);
    leftLayout->addWidget(uploadProgress);

    // Also parentless until the splitter takes it.
    cxGroupBox3 = new QFrame;
    cxGroupBox3->setObjectName(QStringLiteral("cxGroupBox3"));
    cxGroupBox4 = new QFrame(cxGroupBox3);
    cxGroupBox4->setObjectName(QStringLiteral("cxGroupBox4"));
    cxGroupBox4->setFixedHeight(105);
    cxBtn_Start = makeButton(QStringLiteral("cxBtn_Start"), ui_texts::startButton, cxGroupBox4);
    cxBtn_Stop = makeButton(QStringLiteral("cxBtn_Stop"), ui_texts::stopButton, cxGroupBox4);
    for (QPushButton* button : {cxBtn_Start, cxBtn_Stop})
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* buttonsLayout = new QHBoxLayout(cxGroupBox4);
    buttonsLayout->addWidget(cxBtn_Start);
    buttonsLayout->addWidget(cxBtn_Stop);

    Panel1 = new QLabel(cxGroupBox3);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(41);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFont(windowFont(12));
    Panel1->setAutoFillBackground(true);
    // Panel1's text comes from FormShow and showWorkState, which show the Stop caption when idle
    // and the Start caption while working.
    Panel1->setStyleSheet(QStringLiteral("QLabel { background-color: #FFFFE1; border: 1px solid #C8C8A0; }"));

    cxMo_History = new QPlainTextEdit(cxGroupBox3);
    cxMo_History->setObjectName(QStringLiteral("cxMo_History"));
    cxMo_History->setAccessibleName(QStringLiteral("cxMo_History"));
    cxMo_History->setReadOnly(true);
    cxMo_History->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    cxMo_History->setFont(windowFont(12));
    // Once 5000 lines are reached, the oldest lines are dropped as new ones arrive.
    cxMo_History->setMaximumBlockCount(historyPaneLineLimit);

    auto* rightLayout = new QVBoxLayout(cxGroupBox3);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(cxGroupBox4);
    rightLayout->addWidget(Panel1);
    rightLayout->addWidget(cxMo_History, 1);

    cxSplitter1 = new QSplitter(Qt::Horizontal);
    cxSplitter1->setObjectName(QStringLiteral("cxSplitter1"));
    cxSplitter1->setHandleWidth(8);
    cxSplitter1->setChildrenCollapsible(false);
    cxSplitter1->addWidget(cxGroupBox1);
    cxSplitter1->addWidget(cxGroupBox3);
    // On resize the list side takes all the change, and the right pane keeps its width.
    cxSplitter1->setStretchFactor(0, 1);
    cxSplitter1->setStretchFactor(1, 0);

    statusLine = new StatusLine(this);

    auto* windowLayout = new QVBoxLayout(this);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->setSpacing(0);
    windowLayout->addWidget(cxSplitter1, 1);
    windowLayout->addWidget(statusLine);

    resize(1034, 679);
    // The left pane gets 1034 - 372 - 8 = 654 pixels, the right 372, and the 8-pixel handle the
    // rest.
    cxSplitter1->setSizes({1034 - 372 - 8, 372});
    // Moves the window by the gap between the two centres; with no screen known, it stays where
    // the system placed it.
    if (const QScreen* display = screen())
        move(display->availableGeometry().center() - rect().center());
}

// Start stays enabled and Stop disabled until workStateChanged says otherwise.
void Tfrm_Main::FormCreate() {
    cxEdt_SavePath->clear();
    cxEdt_Day->clear();
    cxMo_History->clear();
    cxBtn_Stop->setEnabled(false);
}

// m_shown keeps later shows, such as a restore after minimising, from running start-up again.
void Tfrm_Main::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // Start-up runs once the window is on screen, from the event loop, so the window paints and
    // answers while the address request is in flight.
    QTimer::singleShot(0, this, &Tfrm_Main::FormShow);
}

// Setting the date first also reaches setWorkingDay through dateChanged when the date differs, so
// the working day is in place before settings load and work starts. Settings load only when the
// addresses were fetched, but startIfRequested runs either way.
void Tfrm_Main::FormShow() {
    cxDE_History_day->setDate(m_workstation.timings().now().date());
    Panel1->setText(cxBtn_Stop->text());
    if (m_workstation.fetchUploadAddresses())
        m_workstation.loadSettings();
    m_workstation.startIfRequested();
}

// The close is always accepted, after shutdown has returned.
void Tfrm_Main::closeEvent(QCloseEvent* event) {
    // A pass waiting or sending ends here: the transfer in flight is dropped (its row stays "N")
    // and every upload already recorded stays in the ledger.
    m_workstation.shutdown();
    event->accept();
}

// A limit of zero or less shows as no limit; 512 shows as 512 KiB/s.
void Tfrm_Main::showSettings() {
    cxEdt_SavePath->setText(m_workstation.state().m_Save_Path);
    cxEdt_Day->setText(QString::number(m_workstation.state().m_Del_Day));
    const qint64 maxKbps = m_workstation.state().m_Max_Kbps;
    cxEdt_MaxKbps->setText(maxKbps > 0 ? ui_texts::maxKbpsFormat.arg(maxKbps) : ui_texts::noMaxKbps);
}

// While working, Start and the whole day-selection group are disabled, so recordings cannot be
// loaded or uploaded by hand during work.
void Tfrm_Main::showWorkState(bool working) {
    cxBtn_Start->setEnabled(!working);
    cxBtn_Stop->setEnabled(working);
    cxGB_Select->setEnabled(!working);
    Panel1->setText(working ? cxBtn_Start->text() : cxBtn_Stop->text());
}

// Both bars reset when a pass begins or ends, and the bars show only during a pass.
void Tfrm_Main::showPassActive(bool active) {
    pb_Pass->setValue(0);
    pb_File->setValue(0);
    uploadProgress->setVisible(active);
}

// Callers treat a negative result as no row.
int Tfrm_Main::focusedRow() const {
    return m_shownList.listRow(tv->currentIndex());
}

void Tfrm_Main::cxBtn_Load_IniClick() {
    m_workstation.loadSettings();
}

// A blank or whitespace-only path opens nothing.
void Tfrm_Main::cxBtn_OpenDirClick() {
    const QString folder = common::trimText(cxEdt_SavePath->text());
    if (!folder.isEmpty())
        desktop_shell::open(folder);
}

void Tfrm_Main::cxBtn_Load_VideoClick() {
    m_workstation.loadRecordings();
}

// The button is disabled only for as long as the uploadRecordings call takes to return.
void Tfrm_Main::cxBtn_Self_UploadClick() {
    cxBtn_Self_Upload->setEnabled(false);
    m_workstation.uploadRecordings();
    cxBtn_Self_Upload->setEnabled(true);
}

void Tfrm_Main::cxBtn_StartClick() {
    m_workstation.StartWork();
}

void Tfrm_Main::cxBtn_StopClick() {
    m_workstation.StopWork();
}

// Each selected view row is turned into its list row, because sorting can make the two differ.
void Tfrm_Main::N1Click() {
    for (const QModelIndex& selected : tv->selectionModel()->selectedRows())
        m_workstation.markNotSent(m_shownList.listRow(selected));
}

// Needs a save path on screen and a focused row; a recording whose file no longer exists opens
// nothing.
void Tfrm_Main::N2Click() {
    const int row = focusedRow();
    if (common::trimText(cxEdt_SavePath->text()).isEmpty() || row < 0)
        return;
    const QString path = m_workstation.recordingPath(row);
    if (QFileInfo::exists(path))
        desktop_shell::open(path);
}

// Unlike N2Click, it does not first check that the file exists.
void Tfrm_Main::N3Click() {
    const int row = focusedRow();
    if (common::trimText(cxEdt_SavePath->text()).isEmpty() || row < 0)
        return;
    desktop_shell::showInFolder(m_workstation.recordingPath(row));
}
