/*
 * Builds the main window's widgets and wires them to the engine thread. Engine reports arrive as
 * signals and update the settings boxes, the day picker, the upload list model, the progress bars,
 * the history pane and the status line, while buttons, the row menu and the day picker post
 * Command values through post. The grid shows m_shownList, a filter over m_list: row numbers from
 * the engine index m_list directly, while view indexes are mapped through the filter first.
 * StartUp is posted on the first show, and the window's close and the application's aboutToQuit
 * both reach the engine through closeEngine.
 */
#include "main_window.h"

#include "desktop_shell.h"
#include "object_names.h"
#include "parcel_search_box.h"
#include "status_line.h"
#include "ui_texts.h"
#include "upload_list_presenter.h"
#include "upload_list_view.h"

#include "common/text.h"
#include "platform/platform.h"
#include "recordings/day_listing.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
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
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Weeks of unattended work must not grow the history pane without bound.
constexpr int historyPaneLineLimit = 5000;
// Fits a 1366×768 screen with room for the title bar and the task bar.
constexpr int defaultWidth = 1034;
constexpr int defaultHeight = 679;
// Initial width of the right-hand work panel; the list pane gets the rest, e.g. 1034 - 372 - 8 for
// the handle = 654 pixels.
constexpr int workPanelWidth = 372;

// Families are tried in order, so the first one installed supplies the glyphs; the window as a
// whole uses 8 points and most controls that set their own font use 12.
QFont windowFont(int pointSize) {
    QFont font;
    // Tahoma where installed; otherwise a font that has the Korean captions.
    font.setFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("NanumGothic"), QStringLiteral("Noto Sans CJK KR")});
    font.setPointSize(pointSize);
    return font;
}

// The caption doubles as the accessible name, so a screen reader reads what the button shows.
QPushButton* makeButton(const QString& name, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAccessibleName(caption);
    button->setFont(windowFont(12));
    return button;
}

// Pressing the label's mnemonic moves focus to the buddy, and the buddy takes the caption as its
// accessible name; buddy must not be null.
QLabel* makeLabel(const QString& name, const QString& caption, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setBuddy(buddy);
    buddy->setAccessibleName(caption);
    return label;
}

// The format string is also the accessible name, read as written rather than with its value filled
// in.
QProgressBar* makeProgressBar(const QString& name, const QString& format, QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(name);
    bar->setFormat(format);
    bar->setAccessibleName(format);
    return bar;
}

// Read-only: these boxes only show the settings the engine reports through showWorkSettings.
QLineEdit* makeReadOnlyBox(const QString& name, int width, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setFixedWidth(width);
    return box;
}

} // namespace

MainWindow::MainWindow(engine::EngineThread& engine, QWidget* parent) : QWidget(parent), m_engine(engine) {
    setObjectName(object_names::mainWindow);
    setWindowTitle(ui_texts::windowTitle);
    // Logging off or shutting down the system ends the program without closing its window: the
    // same close path runs, so the metrics file says the program stopped rather than went silent.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &MainWindow::closeEngine);
    setFont(windowFont(8));

    auto* uploadListPanel = new QGroupBox(ui_texts::uploadListGroup);
    uploadListPanel->setObjectName(object_names::uploadListPanel);
    // Built first because the ParcelSearchBox below takes the view by reference; it is laid out
    // later so that it sits under the search box.
    m_uploadList = buildUploadList();
    auto* listLayout = new QVBoxLayout(uploadListPanel);
    listLayout->addWidget(buildSettingsPanel());
    listLayout->addWidget(buildDayPanel());
    // Made without a parent; adding it to the layout makes it a child of the panel, which then
    // owns it.
    listLayout->addWidget(new ParcelSearchBox(m_engine, m_shownList, *m_uploadList));
    listLayout->addWidget(m_uploadList, 1);
    listLayout->addWidget(buildUploadProgress());

    auto* panes = new QSplitter(Qt::Horizontal);
    panes->setObjectName(object_names::panes);
    panes->setHandleWidth(8);
    panes->setChildrenCollapsible(false);
    panes->addWidget(uploadListPanel);
    panes->addWidget(buildWorkPanel());
    // Only the list pane takes extra width when the window grows; the work panel keeps its size.
    panes->setStretchFactor(0, 1);
    panes->setStretchFactor(1, 0);

    m_statusLine = new StatusLine(this);
    auto* windowLayout = new QVBoxLayout(this);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->setSpacing(0);
    windowLayout->addWidget(panes, 1);
    windowLayout->addWidget(m_statusLine);

    resize(defaultWidth, defaultHeight);
    // Splits the default width so that the work panel starts at exactly workPanelWidth.
    panes->setSizes({defaultWidth - workPanelWidth - panes->handleWidth(), workPanelWidth});
    // Skipped when screen() gives none; the available geometry leaves out the task bar, so the
    // window is centred in the usable area.
    if (const QScreen* display = screen())
        move(display->availableGeometry().center() - rect().center());

    // Connections come after every widget exists, since they name the history pane, the status
    // line and the day picker; showState then sets the buttons from a default state before the
    // engine's first report.
    connectEngine();
    connectCommands();
    showState({});
}

MainWindow::~MainWindow() = default;

QGroupBox* MainWindow::buildSettingsPanel() {
    auto* panel = new QGroupBox(ui_texts::settingsGroup);
    panel->setObjectName(object_names::settingsPanel);
    panel->setFixedHeight(119);
    m_recordingsRootBox = makeReadOnlyBox(object_names::recordingsRootBox, 314, panel);
    m_retentionBox = makeReadOnlyBox(object_names::retentionBox, 98, panel);
    m_maxKbpsBox = makeReadOnlyBox(object_names::maxKbpsBox, 98, panel);
    m_reloadSettingsButton =
        makeButton(object_names::reloadSettingsButton, ui_texts::loadSettingsButton, panel);
    m_openRecordingsButton = makeButton(object_names::openRecordingsButton, ui_texts::openDirButton, panel);

    auto* layout = new QGridLayout(panel);
    layout->addWidget(
        makeLabel(object_names::recordingsRootLabel, ui_texts::savePathLabel, m_recordingsRootBox, panel), 0,
        0);
    layout->addWidget(m_recordingsRootBox, 0, 1);
    layout->addWidget(m_reloadSettingsButton, 0, 2);
    layout->addWidget(
        makeLabel(object_names::retentionLabel, ui_texts::retentionLabel, m_retentionBox, panel), 1, 0);
    auto* limits = new QHBoxLayout;
    limits->addWidget(m_retentionBox);
    limits->addSpacing(12);
    limits->addWidget(makeLabel(object_names::maxKbpsLabel, ui_texts::maxKbpsLabel, m_maxKbpsBox, panel));
    limits->addWidget(m_maxKbpsBox);
    limits->addStretch();
    layout->addLayout(limits, 1, 1);
    layout->addWidget(m_openRecordingsButton, 1, 2);
    // Column 3 holds nothing and takes all spare width, so the boxes and buttons keep their own
    // sizes and stay to the left.
    layout->setColumnStretch(3, 1);
    return panel;
}

QGroupBox* MainWindow::buildDayPanel() {
    m_dayPanel = new QGroupBox(ui_texts::selectGroup);
    m_dayPanel->setObjectName(object_names::dayPanel);
    m_dayPanel->setFixedHeight(58);
    m_dayPicker = new QDateEdit(m_dayPanel);
    m_dayPicker->setObjectName(object_names::dayPicker);
    m_dayPicker->setCalendarPopup(true);
    m_dayPicker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_dayPicker->setFont(windowFont(12));
    QLabel* dayLabel = makeLabel(object_names::dayLabel, ui_texts::dayLabel, m_dayPicker, m_dayPanel);
    dayLabel->setFont(windowFont(12));
    m_loadDayButton = makeButton(object_names::loadDayButton, ui_texts::loadVideoButton, m_dayPanel);
    m_uploadButton = makeButton(object_names::uploadButton, ui_texts::selfUploadButton, m_dayPanel);

    auto* layout = new QHBoxLayout(m_dayPanel);
    layout->setContentsMargins(6, 0, 6, 2);
    layout->addWidget(dayLabel);
    layout->addWidget(m_dayPicker);
    layout->addWidget(m_loadDayButton);
    layout->addWidget(m_uploadButton);
    layout->addStretch();
    return m_dayPanel;
}

UploadListView* MainWindow::buildUploadList() {
    auto* view = new UploadListView;
    // The view shows the filter, never m_list directly, so its indexes must be mapped back with
    // listRow.
    view->setModel(&m_shownList);
    view->setObjectName(object_names::uploadList);
    view->setAccessibleName(ui_texts::uploadListGroup);
    view->setFont(windowFont(12));
    // With one selectable row, markSelectedNotSent posts at most one command each time it is used.
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The message column takes the width left over, so a message set during a pass fits at once;
    // the others are sized to their contents after each operation.
    view->horizontalHeader()->setSectionResizeMode(UploadListModel::MessageColumn, QHeaderView::Stretch);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // A header click sorts the shown rows by its column, again the other way round; until then the
    // rows show in upload order.
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the indicator's column, which is why the indicator is
    // cleared on the line before.
    view->setSortingEnabled(true);
    view->setColumnWidth(UploadListModel::NumberColumn, 56);
    view->setColumnWidth(UploadListModel::DateColumn, 84);
    view->setColumnWidth(UploadListModel::InvoiceColumn, 92);

    // One menu serves every row; its actions act on the view's current or selected rows at the
    // time they are triggered.
    m_rowMenu = new QMenu(this);
    m_rowMenu->setObjectName(object_names::rowMenu);
    m_markNotSentAction = m_rowMenu->addAction(ui_texts::markNotSentItem);
    m_markNotSentAction->setObjectName(object_names::markNotSentAction);
    m_playAction = m_rowMenu->addAction(ui_texts::viewRecordingItem);
    m_playAction->setObjectName(object_names::playAction);
    m_openFolderAction = m_rowMenu->addAction(ui_texts::openFolderItem);
    m_openFolderAction->setObjectName(object_names::openFolderAction);
    return view;
}

QWidget* MainWindow::buildUploadProgress() {
    m_uploadProgress = new QWidget;
    m_uploadProgress->setObjectName(object_names::uploadProgress);
    m_passProgress =
        makeProgressBar(object_names::passProgress, ui_texts::passProgressFormat, m_uploadProgress);
    m_fileProgress =
        makeProgressBar(object_names::fileProgress, ui_texts::fileProgressFormat, m_uploadProgress);
    // Per mille, matching showFileProgress: 1000 means the file has been sent in full.
    m_fileProgress->setRange(0, 1000);
    auto* layout = new QHBoxLayout(m_uploadProgress);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_passProgress);
    layout->addWidget(m_fileProgress);
    // Hidden until showState sees a pass under way.
    m_uploadProgress->hide();
    return m_uploadProgress;
}

QFrame* MainWindow::buildWorkPanel() {
    auto* panel = new QFrame;
    panel->setObjectName(object_names::workPanel);
    auto* buttons = new QFrame(panel);
    buttons->setObjectName(object_names::workButtons);
    buttons->setFixedHeight(105);
    m_startButton = makeButton(object_names::startButton, ui_texts::startButton, buttons);
    m_stopButton = makeButton(object_names::stopButton, ui_texts::stopButton, buttons);
    auto* buttonsLayout = new QHBoxLayout(buttons);
    for (QPushButton* button : {m_startButton, m_stopButton}) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        buttonsLayout->addWidget(button);
    }

    // Which of the two buttons was pressed last.
    m_lastCommand = new QLabel(panel);
    m_lastCommand->setObjectName(object_names::lastCommand);
    m_lastCommand->setFixedHeight(41);
    m_lastCommand->setAlignment(Qt::AlignCenter);
    m_lastCommand->setFont(windowFont(12));
    m_lastCommand->setAutoFillBackground(true);
    m_lastCommand->setStyleSheet(
        QStringLiteral("QLabel { background-color: #FFFFE1; border: 1px solid #C8C8A0; }"));

    m_historyPane = new QPlainTextEdit(panel);
    m_historyPane->setObjectName(object_names::historyPane);
    m_historyPane->setAccessibleName(ui_texts::historyPaneName);
    m_historyPane->setReadOnly(true);
    m_historyPane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_historyPane->setFont(windowFont(12));
    // Past the limit the oldest lines are dropped as new ones arrive.
    m_historyPane->setMaximumBlockCount(historyPaneLineLimit);

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buttons);
    layout->addWidget(m_lastCommand);
    layout->addWidget(m_historyPane, 1);
    return panel;
}

void MainWindow::connectEngine() {
    using engine::Engine;
    // reports() is the engine object whose signals follow; connections below without a type are
    // automatic, so a signal emitted on a thread other than the window's is queued to the window's
    // thread.
    const Engine& engine = m_engine.reports();
    connect(&engine.history(), &common::History::lineAdded, m_historyPane, &QPlainTextEdit::appendPlainText);
    connect(&engine, &Engine::workSettingsChanged, this, &MainWindow::showWorkSettings);
    connect(&engine, &Engine::workingDayChanged, this, &MainWindow::showWorkingDay);
    // Only operator picks reach here: showWorkingDay blocks this signal while it sets the date the
    // engine reports.
    connect(m_dayPicker, &QDateEdit::dateChanged, this, [this](const QDate& day) {
        post({engine::Command::Kind::PickDay, day});
    });
    // Queued explicitly, so showState always runs later from the window's event loop, even for a
    // signal emitted on the window's own thread.
    connect(&engine, &Engine::stateChanged, this, &MainWindow::showState, Qt::QueuedConnection);
    connect(&engine, &Engine::statusChanged, m_statusLine, &StatusLine::showStatus);
    connect(&engine, &Engine::passProgress, this, &MainWindow::showPassProgress);
    connect(&engine, &Engine::fileProgress, this, &MainWindow::showFileProgress);
    connect(&engine, &Engine::clipsListed, this, &MainWindow::showListedClips);
    connect(&engine, &Engine::clipOutcome, this, &MainWindow::showOutcome);
    connect(&engine, &Engine::markedNotSent, this, &MainWindow::showMarkedNotSent);
}

void MainWindow::connectCommands() {
    using Kind = engine::Command::Kind;
    // The requested point is in viewport coordinates, and the menu needs screen coordinates.
    connect(m_uploadList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_rowMenu->popup(m_uploadList->viewport()->mapToGlobal(at)); });
    connect(m_markNotSentAction, &QAction::triggered, this, &MainWindow::markSelectedNotSent);
    connect(m_playAction, &QAction::triggered, this, &MainWindow::playFocusedRecording);
    connect(m_openFolderAction, &QAction::triggered, this, &MainWindow::openFocusedRecordingFolder);
    connect(m_reloadSettingsButton, &QPushButton::clicked, this, [this] { post({Kind::ReloadSettings}); });
    connect(m_openRecordingsButton, &QPushButton::clicked, this, &MainWindow::openRecordingsRoot);
    connect(m_loadDayButton, &QPushButton::clicked, this, [this] { post({Kind::LoadDay}); });
    connect(m_uploadButton, &QPushButton::clicked, this, [this] { post({Kind::UploadList}); });
    connect(m_startButton, &QPushButton::clicked, this, [this] { post({Kind::Start}); });
    connect(m_stopButton, &QPushButton::clicked, this, [this] { post({Kind::Stop}); });
}

// Every command the window itself sends goes through this one call to the engine thread.
void MainWindow::post(const engine::Command& command) {
    m_engine.post(command);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events repeat after the window is hidden, or minimised and restored; m_shown makes
    // StartUp go out only once.
    if (m_shown)
        return;
    m_shown = true;
    // The engine starts up once the window is on screen: the window paints and answers meanwhile.
    post({engine::Command::Kind::StartUp});
}

void MainWindow::closeEvent(QCloseEvent* event) {
    closeEngine();
    // Always accepted: the engine is told to finish first, and then the window closes.
    event->accept();
}

void MainWindow::closeForInstall() {
    // Set before close() so that closeEngine hands the reason to finish; other close paths leave
    // it as it was.
    m_closeReason = ui_texts::closedForInstall;
    close();
}

void MainWindow::closeEngine() {
    // A pass waiting or sending ends here: the transfer in flight is dropped (its row stays unsent)
    // and every upload already recorded stays in the ledger. A share that hangs inside one call
    // cannot keep the program: the wait has a deadline.
    m_engine.finish(m_closeReason);
}

// Kept for clipPath and openRecordingsRoot; a limit of zero or less shows the no-limit text, so 0
// gives noMaxKbps and 512 gives maxKbpsFormat filled with 512.
void MainWindow::showWorkSettings(const common::WorkSettings& settings) {
    m_workSettings = settings;
    m_recordingsRootBox->setText(settings.recordingsRoot);
    m_retentionBox->setText(QString::number(settings.retentionDays));
    m_maxKbpsBox->setText(settings.maxKbps > 0 ? ui_texts::maxKbpsFormat.arg(settings.maxKbps)
                                               : ui_texts::noMaxKbps);
}

void MainWindow::showListedClips(const QDate& day, const recordings::ListedClips& clips) {
    // An invoice number being typed goes into its row before the rows are replaced.
    m_uploadList->commitEdit();
    // The day is kept with the rows, so later menu commands name clips by this day and not by what
    // the picker shows now.
    m_listedDay = day;
    m_list.replaceRows(upload_list_presenter::rowsFor(day, clips));
    // Every column numbered below MessageColumn is fitted to its new contents; the message column
    // stretches on its own.
    for (int column = 0; column < UploadListModel::MessageColumn; ++column)
        m_uploadList->resizeColumnToContents(column);
}

void MainWindow::showWorkingDay(const QDate& day) {
    // Shown, not picked: the picker tells the engine only what the operator picks.
    const QSignalBlocker shownOnly(m_dayPicker);
    m_dayPicker->setDate(day);
}

void MainWindow::showState(const engine::EngineState& state) {
    // While closing, neither button can be pressed and the day panel stays disabled, whatever the
    // engine is doing.
    const bool closing = state.closing;
    m_startButton->setEnabled(!state.working && !closing);
    m_stopButton->setEnabled(state.working && !closing);
    // The day and the list stay as they are while work runs or an upload of the list waits or runs.
    m_dayPanel->setEnabled(!state.working && !state.uploadAsked && !closing);
    // Shows the caption of the button behind the current state: the start caption while working,
    // the stop caption otherwise.
    m_lastCommand->setText(state.working ? m_startButton->text() : m_stopButton->text());
    const bool passing = state.pass != engine::EngineState::Pass::None;
    // isVisibleTo(this) reads the panel's own visibility even while the window is hidden; both
    // bars are zeroed only when a pass starts or ends, so a new pass never shows the last one's
    // values.
    if (passing != m_uploadProgress->isVisibleTo(this)) {
        m_passProgress->setValue(0);
        m_fileProgress->setValue(0);
        m_uploadProgress->setVisible(passing);
    }
    m_statusLine->showState(state);
}

void MainWindow::showPassProgress(int row, int rows) {
    // The range is the pass's row count, so row 3 of 10 fills the bar to 30 percent; each new row
    // restarts the file bar at zero.
    m_passProgress->setRange(0, rows);
    m_passProgress->setValue(row);
    m_fileProgress->setValue(0);
}

// A total of zero or less shows 0; sent 1610612736 of 3221225472 bytes gives 500, and sent times
// 1000 stays far inside qint64.
void MainWindow::showFileProgress(qint64 sent, qint64 total) {
    // Per mille, so files beyond 2 GiB fit the bar's range.
    m_fileProgress->setValue(total > 0 ? int(sent * 1000 / total) : 0);
}

void MainWindow::showOutcome(const upload::ClipOutcome& outcome) {
    // outcome.row indexes the full list m_list, so the row updates even while the search filter
    // hides it.
    m_list.editRow(outcome.row,
                   [&outcome](UploadRow& row) { upload_list_presenter::showOutcome(row, outcome); });
}

void MainWindow::showMarkedNotSent(int row) {
    // Runs on the engine's report, not on the menu command, so a row shows as unsent only after
    // the engine has done it.
    m_list.editRow(row, [](UploadRow& shown) { shown.sent = false; });
}

int MainWindow::focusedRow() const {
    // Maps the view's current index, which belongs to the filter, to an m_list row; callers treat
    // a negative result as no row.
    return m_shownList.listRow(m_uploadList->currentIndex());
}

void MainWindow::openRecordingsRoot() {
    // Nothing opens without a recordings root, and the root is trimmed before it goes to the
    // desktop.
    if (m_workSettings.hasRecordingsRoot())
        desktop_shell::open(common::trimText(m_workSettings.recordingsRoot));
}

void MainWindow::markSelectedNotSent() {
    // Selected indexes belong to the filter and are mapped to m_list; each command names the clip
    // by the listed day and its stored name rather than by row.
    for (const QModelIndex& selected : m_uploadList->selectionModel()->selectedRows())
        post({engine::Command::Kind::MarkNotSent, m_listedDay,
              m_list.row(m_shownList.listRow(selected)).storedName});
}

void MainWindow::playFocusedRecording() {
    const int row = focusedRow();
    if (!m_workSettings.hasRecordingsRoot() || row < 0)
        return;
    const QString path = clipPath(row);
    // A clip missing on disk opens nothing; the folder action below leaves that case to
    // showInFolder.
    if (QFileInfo::exists(path))
        desktop_shell::open(path);
}

void MainWindow::openFocusedRecordingFolder() {
    const int row = focusedRow();
    if (!m_workSettings.hasRecordingsRoot() || row < 0)
        return;
    desktop_shell::showInFolder(clipPath(row));
}

QString MainWindow::clipPath(int row) const {
    // Built from the last reported root, m_listedDay and the row's stored name, so row must index
    // m_list as it was listed for that day.
    return platform::nameText(
        recordings::clipPath(m_workSettings.recordingsRoot, m_listedDay, m_list.row(row).storedName));
}
