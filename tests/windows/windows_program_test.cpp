// The Windows program as a station gets it: put in place by its installer, silently, then started
// with auto_start=1 from the installed folder alone (no path to the build's DLLs or Qt's plugins),
// in a folder a predecessor left its settings and a day ledger in (code page 949, CR LF, Hangul
// names). Its real window under Wine, the address service over HTTPS at the built-in origin,
// trusted through the Windows certificate store as a deployed station trusts it, and a storage
// server on loopback. Uninstalling takes the program and leaves the settings and the ledgers.
#include "build_config.h"
#include "built_in_address_service.h"
#include "config/startup_config.h"
#include "recording_files.h"
#include "storage_server.h"
#include "test_certificate.h"
#include "test_system.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <httplib.h>

#include <atomic>
#include <thread>

#include <wincrypt.h>
#include <windows.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A path this build knows as a Unix path, as a Windows program under Wine names it.
QString fromBuildHost(const char* path) {
    return u"Z:"_s + QDir::toNativeSeparators(QString::fromUtf8(path));
}

QByteArray inCodePage949(const QString& text) {
    const std::wstring wide = text.toStdWString();
    const int size =
        ::WideCharToMultiByte(949, 0, wide.c_str(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    QByteArray bytes(size, '\0');
    ::WideCharToMultiByte(949, 0, wide.c_str(), int(wide.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

// What a station reaches: the address service over HTTPS at the built-in origin, trusted through
// the Windows certificate store, and a storage server on loopback.
struct StationServices {
    StationServices()
        : service(certificate, storage.baseUrl(), QString::fromUtf8(build_config::addressOrigin),
                  build_config::authKey) {}
    bool ready() {
        return certificate.isValid() && test_system::trustInSystemStore(certificate.authorityPem()) &&
               service.isListening();
    }

    TestCertificate certificate;
    StorageServer storage;
    BuiltInAddressService service;
};

// Runs the installer or an uninstaller silently, waits for it and gives its exit code (-1 when it
// did not end by itself). NSIS reads /D= and _?= only unquoted and last on the line, so the
// command line is written as it stands.
int exitCodeOf(const QString& program, const QString& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setNativeArguments(arguments);
    process.start();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

bool runSilently(const QString& program, const QString& arguments) {
    return exitCodeOf(program, arguments) == 0;
}

QString installer() {
    return fromBuildHost(CCTV_INSTALLER_FILE);
}

// The uninstaller run in place (_?=) finishes before it returns; on its own it would copy itself
// away and return at once.
bool uninstall(const QString& folder) {
    const QString native = QDir::toNativeSeparators(folder);
    return runSilently(folder + u"/Uninstall.exe"_s, u"/S _?="_s + native);
}

// Only Windows' own folders on the path, and no plugin folder: what the program loads must come
// from beside it.
QProcessEnvironment stationEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString windows = environment.value(u"SystemRoot"_s, u"C:\\windows"_s);
    environment.insert(u"PATH"_s, windows + u"\\system32;"_s + windows);
    environment.remove(u"QT_PLUGIN_PATH"_s);
    environment.remove(u"QT_QPA_PLATFORM"_s); // the real window, drawn by Wine
    return environment;
}

QString startMenuFolder() {
    return qEnvironmentVariable("ProgramData") + u"/Microsoft/Windows/Start Menu/Programs"_s;
}

// The program's operation log, printed when the running test has failed: it tells a failed
// start-up from a slow upload.
auto printLogOnFailure(const QTemporaryDir& home) {
    return qScopeGuard([&home] {
        if (QTest::currentTestFailed())
            qWarning().noquote() << "operation log:\n"
                                 << QString::fromLocal8Bit(
                                        readBytes(home.filePath(u"log/cctv_upload.log"_s)));
    });
}

// A station's folder with its settings and today's clips, written half an hour ago.
bool prepareStation(const QTemporaryDir& home, const QByteArray& settings, const QStringList& clips) {
    const QString day = home.filePath(u"recordings/"_s + QDate::currentDate().toString(u"yyyyMMdd"_s));
    if (!QDir().mkpath(day) || !QDir().mkpath(home.filePath(u"log"_s)) ||
        !writeBytes(
            home.filePath(u"CCTV_Config.ini"_s),
            "[CCTV]\r\nsave_dir=" + QDir::toNativeSeparators(home.filePath(u"recordings"_s)).toLocal8Bit() +
                "\r\n" + settings))
        return false;
    for (const QString& clip : clips)
        if (!writeBytes(day + u'/' + clip, mp4Clip(clip.toUtf8())) ||
            !setLastWrite(day + u'/' + clip, QDateTime::currentDateTime().addSecs(-30 * 60)))
            return false;
    return true;
}

QString todaysLedger(const QTemporaryDir& home) {
    return home.filePath(u"log/live_"_s + QDate::currentDate().toString(u"yyyyMMdd"_s) + u".log"_s);
}

// The visible top-level window of a process.
HWND windowOf(qint64 processId) {
    std::pair<DWORD, HWND> search{DWORD(processId), nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            auto* wanted = reinterpret_cast<std::pair<DWORD, HWND>*>(found);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner != wanted->first || !::IsWindowVisible(window))
                return TRUE;
            wanted->second = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.second;
}

const QString shortcutName = u"영상 업로드.lnk"_s;
const QString uninstallKey =
    u"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\cctv-upload"_s;

QString startupShortcut() {
    return startMenuFolder() + u"/Startup/"_s + shortcutName;
}

// Every file under a folder with its size and last write: what a refused run must leave alone.
QStringList folderState(const QString& folder) {
    QStringList state;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        state << u"%1 %2 %3"_s.arg(file.filePath())
                     .arg(file.size())
                     .arg(file.lastModified().toMSecsSinceEpoch());
    }
    state.sort();
    return state;
}

} // namespace

class WindowsProgramTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // scripts/build-windows makes the installer after the build, from the program it built.
        const QFileInfo made(installer());
        if (!made.exists() ||
            made.lastModified() < QFileInfo(fromBuildHost(CCTV_PROGRAM_FILE)).lastModified())
            QSKIP("no installer of this build's program: scripts/build-windows makes it");
    }

    void installedWhereAPredecessorRanItSendsWhatItDidNot() {
        if (::GetACP() != 949)
            QSKIP(qPrintable(u"the narrow code page is %1, not 949: run Wine with LANG=ko_KR.UTF-8 "
                             u"(scripts/test-windows does)"_s.arg(::GetACP())));
        StationServices services;
        QVERIFY2(services.ready(), build_config::addressOrigin);
        const StorageServer& storage = services.storage;

        // The folder the predecessor ran in: its settings and its log folder with a day ledger.
        QTemporaryDir home;
        const QString root = home.filePath(u"recordings"_s);
        const QDate today = QDate::currentDate();
        const QString day = root + u'/' + today.toString(u"yyyyMMdd"_s);
        QVERIFY(QDir().mkpath(day));
        QVERIFY(QDir().mkpath(home.filePath(u"log"_s)));
        const QString settings = home.filePath(u"CCTV_Config.ini"_s);
        const QByteArray settingsBytes =
            "[CCTV]\r\nsave_dir=" + QDir::toNativeSeparators(root).toLocal8Bit() +
            "\r\ndel_day=40\r\nauto_start=1\r\n";
        QVERIFY(writeBytes(settings, settingsBytes));

        // In upload order: a large clip, one the predecessor sent, one it did not, and one whose name
        // the code page cannot hold, which goes out and is recorded escaped.
        QByteArray large(3 * 1024 * 1024 + 17, '\0');
        for (qsizetype i = 0; i < large.size(); ++i)
            large[i] = char((quint32(i) * 7919u) >> 3);
        const QList<std::pair<QString, QByteArray>> clips = {
            {u"1234567890_1.mp4"_s, mp4Clip(large)},
            {u"가나_1.mp4"_s, mp4Clip("sent before")},
            {u"다라_2.mp4"_s, mp4Clip("not yet")},
            {u"라\U0001F600_3.mp4"_s, mp4Clip("beyond the code page")}};
        for (const auto& [name, bytes] : clips) {
            QVERIFY(writeBytes(day + u'/' + name, bytes));
            QVERIFY(setLastWrite(day + u'/' + name, QDateTime::currentDateTime().addSecs(-30 * 60)));
        }
        const QString ledger = home.filePath(u"log/live_"_s + today.toString(u"yyyyMMdd"_s) + u".log"_s);
        const QByteArray predecessor = inCodePage949(u"가나_1.mp4=1\r\n"_s);
        QVERIFY(writeBytes(ledger, predecessor));

        // Installed over it: the operator's settings and the ledger stay as they are.
        QVERIFY(runSilently(installer(), u"/S /D="_s + QDir::toNativeSeparators(home.path())));
        for (const QString& file : {u"cctv-upload.exe"_s, u"Qt6Core.dll"_s, u"libcurl.dll"_s,
                                    u"platforms/qwindows.dll"_s, u"Uninstall.exe"_s})
            QVERIFY2(QFile::exists(home.filePath(file)), qPrintable(file));
        QCOMPARE(readBytes(settings), settingsBytes);
        QCOMPARE(readBytes(ledger), predecessor);

        QProcess station;
        const auto logOnFailure = printLogOnFailure(home);
        station.setProcessEnvironment(stationEnvironment());
        station.setProgram(home.filePath(u"cctv-upload.exe"_s));
        station.start();
        QVERIFY(station.waitForStarted());
        const QByteArray expected = predecessor + inCodePage949(u"1234567890_1.mp4=1\r\n"_s) +
                                    inCodePage949(u"다라_2.mp4=1\r\n"_s) +
                                    inCodePage949(u"라%F0%9F%98%80_3.mp4=1\r\n"_s);
        // On a machine loaded by other builds the work has been seen to get done only at the next
        // tick, three minutes on (the cause is not known yet: the log printed on failure tells);
        // the wait leaves room for that tick.
        QTRY_COMPARE_WITH_TIMEOUT(readBytes(ledger), expected, 300000);
        station.kill();
        station.waitForFinished();

        // Each recorded clip reached the server whole, under its own name; the one sent before stayed.
        const QList<StorageServer::Upload> uploads = storage.uploads();
        QCOMPARE(uploads.size(), 3);
        QCOMPARE(uploads.at(0).fileName, clips.at(0).first);
        QCOMPARE(uploads.at(0).content, clips.at(0).second);
        QCOMPARE(uploads.at(1).fileName, clips.at(2).first);
        QCOMPARE(uploads.at(1).content, clips.at(2).second);
        QCOMPARE(uploads.at(2).fileName, u"라%F0%9F%98%80_3.mp4"_s);
        QCOMPARE(uploads.at(2).content, clips.at(3).second);

        // Uninstalled: the program goes, the record of what was sent and the settings stay.
        QVERIFY(uninstall(home.path()));
        for (const QString& file : {u"cctv-upload.exe"_s, u"Qt6Core.dll"_s, u"platforms"_s})
            QVERIFY2(!QFile::exists(home.filePath(file)), qPrintable(file));
        QCOMPARE(readBytes(ledger), expected);
        QCOMPARE(readBytes(settings), settingsBytes);
    }

    // A roll-out's silent install: Program Files, the Start menu and the Startup folder for every
    // user, the entry in Apps & features, the sample settings and the log folder.
    void installsSilentlyForEveryUserOfTheStation() {
        const QString folder =
            QDir::fromNativeSeparators(qEnvironmentVariable("ProgramW6432")) + u"/cctv-upload"_s;
        QVERIFY(runSilently(installer(), u"/S /AUTOSTART"_s));
        QVERIFY(QFile::exists(folder + u"/cctv-upload.exe"_s));
        QCOMPARE(readBytes(folder + u"/CCTV_Config.ini"_s), readBytes(fromBuildHost(CCTV_CONFIG_SAMPLE)));
        QVERIFY(QFileInfo(folder + u"/log"_s).isDir());
        QVERIFY(QFile::exists(startMenuFolder() + u'/' + shortcutName));
        QVERIFY(QFile::exists(startupShortcut()));
        {
            const QSettings entry(uninstallKey, QSettings::NativeFormat);
            QCOMPARE(entry.value(u"DisplayVersion"_s).toString(), QString::fromUtf8(build_config::version));
            QCOMPARE(QDir::fromNativeSeparators(entry.value(u"InstallLocation"_s).toString()), folder);
        }
        QVERIFY(writeBytes(folder + u"/log/live_20261213.log"_s, "1234567890_1.mp4=1\r\n"));

        QVERIFY(uninstall(folder));
        QVERIFY(!QFile::exists(folder + u"/cctv-upload.exe"_s));
        QVERIFY(!QFile::exists(startMenuFolder() + u'/' + shortcutName));
        QVERIFY(!QFile::exists(startupShortcut()));
        QVERIFY(!QSettings(uninstallKey, QSettings::NativeFormat).contains(u"DisplayVersion"_s));
        QVERIFY(QFile::exists(folder + u"/CCTV_Config.ini"_s));
        QCOMPARE(readBytes(folder + u"/log/live_20261213.log"_s), "1234567890_1.mp4=1\r\n");
    }

    // IT sets a station's settings at install: by switches, or a settings file named or placed
    // beside the installer. A settings file already there stays unless IT asks to replace it.
    void settingsGivenAtInstall() {
        if (::GetACP() != 949)
            QSKIP(qPrintable(u"the narrow code page is %1, not 949: run Wine with LANG=ko_KR.UTF-8 "
                             u"(scripts/test-windows does)"_s.arg(::GetACP())));
        QTemporaryDir home;
        const QString native = QDir::toNativeSeparators(home.path());
        const common::HomePaths paths(home.path());
        QVERIFY(
            runSilently(installer(), u"/S /SAVE_DIR=\"D:\\녹화 영상\" /DEL_DAY=7 /AUTO_START=1 "
                                     u"/MIN_FREE_MB=2048 /METRICS_FILE=C:\\metrics\\cctv_upload.prom /D="_s +
                                         native));
        auto read = config::readSettings(paths);
        QVERIFY(read && read.value());
        QCOMPARE(read.value()->recordingsRoot, u"D:\\녹화 영상"_s);
        QCOMPARE(read.value()->retentionDays, 7);
        QCOMPARE(read.value()->minFreeMb.value(), qint64(2048));
        QCOMPARE(read.value()->metricsFile, u"C:\\metrics\\cctv_upload.prom"_s);
        QVERIFY(config::autoStartRequested(paths));

        const QByteArray kept = readBytes(paths.settingsFile());
        QVERIFY(runSilently(installer(), u"/S /DEL_DAY=9 /D="_s + native));
        QCOMPARE(readBytes(paths.settingsFile()), kept);

        QTemporaryDir share;
        QVERIFY(QFile::copy(installer(), share.filePath(u"cctv-upload-setup.exe"_s)));
        QVERIFY(
            writeBytes(share.filePath(u"CCTV_Config.ini"_s), "[CCTV]\r\nsave_dir=E:\\rec\r\ndel_day=30\r\n"));
        QVERIFY(runSilently(share.filePath(u"cctv-upload-setup.exe"_s),
                            u"/S /REPLACE_CONFIG /DEL_DAY=12 /D="_s + native));
        read = config::readSettings(paths);
        QVERIFY(read && read.value());
        QCOMPARE(read.value()->recordingsRoot, u"E:\\rec"_s);
        QCOMPARE(read.value()->retentionDays, 12);

        QVERIFY(uninstall(home.path()));
    }

    // A run whose switches or files are wrong is refused before it touches anything, with the exit
    // code the roll-out guide lists: no folder made on a first install, and an installation
    // (program, uninstaller, settings, Startup shortcut) left exactly as it was.
    void refusedRunChangesNothing_data() {
        QTest::addColumn<bool>("installedBefore");
        QTest::addColumn<QString>("switches");
        QTest::addColumn<int>("exitCode");
        const QString missing = u"/CONFIG=C:\\nowhere\\CCTV_Config.ini"_s;
        QTest::newRow("settings file missing, first install") << false << missing << 3;
        QTest::newRow("settings file missing, upgrade") << true << u"/REPLACE_CONFIG "_s + missing << 3;
        QTest::newRow("settings file missing, upgrade with settings")
            << true << u"/DEL_DAY=9 /NOAUTOSTART "_s + missing << 3;
        QTest::newRow("Startup shortcut both asked for and refused")
            << true << u"/AUTOSTART /NOAUTOSTART"_s << 3;
    }
    void refusedRunChangesNothing() {
        QFETCH(bool, installedBefore);
        QFETCH(QString, switches);
        QFETCH(int, exitCode);
        QTemporaryDir parent;
        const QString folder = parent.filePath(u"cctv-upload"_s);
        const QString native = QDir::toNativeSeparators(folder);
        if (installedBefore)
            QVERIFY(runSilently(installer(), u"/S /AUTOSTART /D="_s + native));
        const QStringList before = folderState(folder);
        const bool startupBefore = QFile::exists(startupShortcut());

        QCOMPARE(exitCodeOf(installer(), u"/S "_s + switches + u" /D="_s + native), exitCode);
        QCOMPARE(QFileInfo::exists(folder), installedBefore);
        QCOMPARE(folderState(folder), before);
        QCOMPARE(QFile::exists(startupShortcut()), startupBefore);
        if (installedBefore)
            QVERIFY(uninstall(folder));
    }

    // The Startup shortcut, for stations with auto_start=1, follows the switches of a silent run;
    // without either, a reinstall keeps what the station has.
    void startupShortcutFollowsSwitches_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("shortcut");
        QTest::newRow("added") << u""_s << u"/AUTOSTART"_s << true;
        QTest::newRow("kept by a plain reinstall") << u"/AUTOSTART"_s << u""_s << true;
        QTest::newRow("removed") << u"/AUTOSTART"_s << u"/NOAUTOSTART"_s << false;
        QTest::newRow("left out by a plain reinstall") << u"/NOAUTOSTART"_s << u""_s << false;
    }
    void startupShortcutFollowsSwitches() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, shortcut);
        QTemporaryDir home;
        const QString target = u" /D="_s + QDir::toNativeSeparators(home.path());
        QVERIFY(runSilently(installer(), u"/S "_s + first + target));
        QVERIFY(runSilently(installer(), u"/S "_s + second + target));
        QCOMPARE(QFile::exists(startupShortcut()), shortcut);
        QVERIFY(QFile::exists(home.filePath(u"cctv-upload.exe"_s)));
        QVERIFY(uninstall(home.path()));
        QVERIFY(!QFile::exists(startupShortcut()));
    }

    // A silent upgrade of a working station: the installer asks the program to close, replaces
    // it, and starts it again, which sends what is left. The clip in flight when it closed goes
    // out twice at most, every other once; settings and ledger stay.
    void silentUpgradeOfAWorkingStation() {
        StationServices services;
        QVERIFY2(services.ready(), build_config::addressOrigin);
        std::atomic<bool> release{false};
        services.storage.onUpload = [&](int number, const QString&) {
            while (number == 2 && !release)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        const auto unblock = qScopeGuard([&] { release = true; });
        QTemporaryDir home;
        const QStringList clips = {u"1000000001_1.mp4"_s, u"1000000002_2.mp4"_s, u"1000000003_3.mp4"_s,
                                   u"1000000004_4.mp4"_s};
        QVERIFY(prepareStation(home, "del_day=40\r\nauto_start=1\r\n", clips));
        const QByteArray settings = readBytes(home.filePath(u"CCTV_Config.ini"_s));
        const QString native = QDir::toNativeSeparators(home.path());
        QVERIFY(runSilently(installer(), u"/S /D="_s + native));
        const auto logOnFailure = printLogOnFailure(home);

        QProcess station;
        station.setProcessEnvironment(stationEnvironment());
        station.start(home.filePath(u"cctv-upload.exe"_s), {});
        QVERIFY(station.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(services.storage.fileNames().size(), 2, 300000);

        QVERIFY(runSilently(installer(), u"/S /D="_s + native));
        release = true;
        QVERIFY(station.waitForFinished(30000));
        QCOMPARE(station.exitCode(), 0);
        QCOMPARE(readBytes(home.filePath(u"CCTV_Config.ini"_s)), settings);
        QVERIFY(QString::fromLocal8Bit(readBytes(home.filePath(u"log/cctv_upload.log"_s)))
                    .contains(u"설치 프로그램의 요청으로 종료합니다"_s));

        // The program the installer started again sends the rest.
        QTRY_COMPARE_WITH_TIMEOUT(readBytes(todaysLedger(home)).count('\n'), 4, 300000);
        QStringList recorded;
        for (const QString& clip : clips)
            recorded << clip + u"=1"_s;
        QStringList ledger =
            QString::fromLatin1(readBytes(todaysLedger(home))).split(u"\r\n"_s, Qt::SkipEmptyParts);
        ledger.sort();
        QCOMPARE(ledger, recorded);
        QStringList received = services.storage.fileNames();
        received.removeOne(received.at(1));
        received.sort();
        QCOMPARE(received, clips);

        QProcess closer;
        closer.setProcessEnvironment(stationEnvironment());
        closer.start(home.filePath(u"cctv-upload.exe"_s), {u"--close"_s});
        QVERIFY(closer.waitForFinished(90000));
        QCOMPARE(closer.exitCode(), 0);
        QVERIFY(uninstall(home.path()));
    }

    // Windows ends a session by asking each program's windows and then ending the program: the
    // close path runs on the way, so the metrics file says the program was closed.
    void logOffRunsTheClosePath() {
        QTemporaryDir home;
        const QString metrics = home.filePath(u"cctv_upload.prom"_s);
        QVERIFY(prepareStation(
            home, "metrics_file=" + QDir::toNativeSeparators(metrics).toLocal8Bit() + "\r\n", {}));
        QVERIFY(runSilently(installer(), u"/S /D="_s + QDir::toNativeSeparators(home.path())));
        const auto logOnFailure = printLogOnFailure(home);
        QProcess station;
        station.setProcessEnvironment(stationEnvironment());
        station.start(home.filePath(u"cctv-upload.exe"_s), {});
        QVERIFY(station.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(readBytes(metrics).contains("\ncctv_upload_closed 0\n"), 120000);
        HWND window = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((window = windowOf(station.processId())) != nullptr, 60000);

        QVERIFY(::SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF));
        ::SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        QVERIFY(readBytes(metrics).contains("\ncctv_upload_closed 1\n"));
        station.kill();
        station.waitForFinished();
        QVERIFY(uninstall(home.path()));
    }
};

QTEST_GUILESS_MAIN(WindowsProgramTest)
#include "windows_program_test.moc"
