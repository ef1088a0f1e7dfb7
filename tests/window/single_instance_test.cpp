// One running program per home folder, tried with the program itself: a later start on the same
// home ends and leaves the first at work, a killed program's lock does not hold the next start
// back, two homes work side by side, and an installer's close request ends the running program.
#include "built_programs.h"
#include "engine_fixture.h"
#include "storage_server.h"
#include "test_system.h"
#include "window_controls.h"

#include "engine/engine_texts.h"
#include "main_window.h"
#include "program_start.h"
#include "single_instance.h"

#include <QAbstractButton>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QSysInfo>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// The program on a home, as its own process.
class Program {
public:
    Program(const RecordingsHome& home, const TestAddressService& service) {
        engine::EngineConfig config;
        service.configure(config);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(builtProgram(PROGRAM_RUNNER_FILE),
                        {home.path(), config.addressService.origin, service.authorityPath()});
    }
    ~Program() {
        m_process.kill();
        m_process.waitForFinished();
    }

    QProcess& process() { return m_process; }
    // Waits until the program has printed a history line holding text, or ended.
    bool printed(const QString& text) {
        const QByteArray wanted = text.toUtf8();
        QDeadlineTimer deadline(30000);
        while (!m_output.contains(wanted)) {
            if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime())))
                return false;
            m_output += m_process.readAll();
        }
        return true;
    }
    QByteArray output() { return m_output += m_process.readAll(); }

private:
    QProcess m_process;
    QByteArray m_output;
};

// A home that starts work by itself, with clips of today named after the home.
struct WorkingHome : RecordingsHome {
    explicit WorkingHome(const QString& name, int clips = 4) : name(name) {
        writeSettings("[CCTV]\nsave_dir=" + recordingsRoot().toUtf8() + "\ndel_day=40\nauto_start=1\n");
        for (int i = 1; i <= clips; ++i)
            addClip(i);
    }
    QString addClip(int number) const {
        const QString file = u"%1_%2.mp4"_s.arg(name).arg(number);
        addRecording(QDate::currentDate(), file, file.toUtf8());
        return file;
    }
    // The ledger's lines once the first count clips were sent, in name order.
    QStringList ledgerLinesOf(int count) const {
        QStringList lines;
        for (const QString& clip : clips(count))
            lines << clip + u"=1"_s;
        return lines;
    }
    QStringList clips(int count) const {
        QStringList files;
        for (int i = 1; i <= count; ++i)
            files << u"%1_%2.mp4"_s.arg(name).arg(i);
        return files;
    }
    QString name;
};

QStringList sorted(QStringList names) {
    names.sort();
    return names;
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void laterStartOfTheSameHomeEnds() {
        StorageServer storage;
        TestAddressService service(storage.baseUrl());
        WorkingHome home(u"1000000001"_s);
        Program first(home, service);
        QVERIFY2(first.printed(engine_texts::passStarts), first.output().constData());

        // Started by the settings' automatic start: no window, one line in the operation log.
        Program later(home, service);
        QVERIFY(later.process().waitForFinished(10000));
        QCOMPARE(later.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(later.process().exitCode(), 0);
        QVERIFY(!later.output().contains(engine_texts::passStarts.toUtf8()));
        QCOMPARE(home.logMessages().filter(u"자동 시작 취소 : 이미 실행 중입니다"_s).size(), 1);

        // The first goes on working, and nothing is sent twice.
        const QString fifth = home.addClip(5);
        QTRY_COMPARE_WITH_TIMEOUT(storage.fileNames().size(), 5, 30000);
        QCOMPARE(sorted(storage.fileNames()), home.clips(5));
        QVERIFY(first.printed(engine_texts::passDone));
        QCOMPARE(storage.fileNames().size(), 5);
        QCOMPARE(first.process().state(), QProcess::Running);
    }

    void killedProgramDoesNotHoldTheNextStartBack() {
        StorageServer storage;
        TestAddressService service(storage.baseUrl());
        WorkingHome home(u"1000000002"_s);
        {
            Program killed(home, service);
            QVERIFY2(killed.printed(engine_texts::passStarts), killed.output().constData());
            killed.process().kill();
            QVERIFY(killed.process().waitForFinished());
        }
        QVERIFY(QFile::exists(home.filePath(u"log/cctv_upload.lock"_s)));

        Program next(home, service);
        QVERIFY2(next.printed(engine_texts::passDone), next.output().constData());
        QCOMPARE(sorted(home.ledgerLines(QDate::currentDate())), home.ledgerLinesOf(4));
        QVERIFY(home.logMessages().filter(u"이미 실행 중"_s).isEmpty());
    }

    // A lock that names this very process was left by a killed program whose id the system gave out
    // again: it is taken over, where the lock's own check sees its holder alive.
    void lockNamingThisProcessIsTakenOver() {
        TestHome home;
        const common::HomePaths paths(home.path());
        QVERIFY(QDir().mkpath(paths.logFolder()));
        QVERIFY(writeBytes(paths.logFile(u"cctv_upload.lock"_s),
                           QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                               QCoreApplication::applicationName().toUtf8() + '\n' +
                               QSysInfo::machineHostName().toUtf8() + '\n'));
        SingleInstance instance(paths);
        QVERIFY(instance.claim());
    }

    void twoHomesWorkSideBySide() {
        StorageServer storage;
        TestAddressService service(storage.baseUrl());
        WorkingHome one(u"1000000003"_s);
        WorkingHome two(u"1000000004"_s);
        Program first(one, service);
        Program second(two, service);
        QVERIFY2(first.printed(engine_texts::passDone), first.output().constData());
        QVERIFY2(second.printed(engine_texts::passDone), second.output().constData());
        QCOMPARE(sorted(storage.fileNames()), one.clips(4) + two.clips(4));
    }

    // An installer asks the working program to close while a clip is in flight: it ends as closing
    // its window ends it, the caller returns once it has, and the next start sends what is left,
    // the clip that was in flight at most twice, every other once.
    void closeRequestEndsTheWorkingProgram() {
        StorageServer storage;
        std::atomic<bool> release{false};
        storage.onUpload = [&](int number, const QString&) {
            while (number == 2 && !release)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        TestAddressService service(storage.baseUrl());
        WorkingHome home(u"1000000005"_s);
        Program first(home, service);
        QTRY_COMPARE_WITH_TIMEOUT(storage.fileNames().size(), 2, 30000);

        SingleInstance installer{common::HomePaths(home.path())};
        QCOMPARE(installer.askHolderToClose(30000), SingleInstance::CloseAnswer::Closed);
        release = true;
        QVERIFY(first.process().waitForFinished(10000));
        QCOMPARE(first.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.process().exitCode(), 0);
        QCOMPARE(home.ledgerLines(QDate::currentDate()), QStringList{storage.fileNames().at(0) + u"=1"_s});
        QCOMPARE(home.logMessages().filter(u"설치 프로그램의 요청으로 종료합니다"_s).size(), 1);

        Program next(home, service);
        QVERIFY2(next.printed(engine_texts::passDone), next.output().constData());
        QCOMPARE(sorted(home.ledgerLines(QDate::currentDate())), home.ledgerLinesOf(4));
        QStringList received = storage.fileNames();
        received.removeOne(storage.fileNames().at(1));
        QCOMPARE(sorted(received), home.clips(4));
    }

    // An installer's close ends the program within a few seconds even while its work hangs on a
    // share: here the pass reads today's ledger, a named pipe nobody writes to.
    void closeRequestEndsAProgramWhoseListingHangs() {
        if (const char* why = test_system::whyNoPipesInFolders())
            QSKIP(why);
        StorageServer storage;
        TestAddressService service(storage.baseUrl());
        WorkingHome home(u"1000000006"_s);
        const QString ledger = home.filePath(RecordingsHome::ledgerName(QDate::currentDate()));
        QVERIFY(QDir().mkpath(QFileInfo(ledger).path()));
        QVERIFY(test_system::makeNamedPipe(ledger));
        Program first(home, service);
        QVERIFY2(first.printed(engine_texts::passStarts), first.output().constData());

        SingleInstance installer{common::HomePaths(home.path())};
        QCOMPARE(installer.askHolderToClose(30000), SingleInstance::CloseAnswer::Closed);
        QVERIFY(first.process().waitForFinished(10000));
        QCOMPARE(first.process().exitStatus(), QProcess::NormalExit);
        QVERIFY(storage.fileNames().isEmpty());
    }

    // Nobody to ask: none runs, and nothing is left behind; or the home is held by a program that
    // cannot hear (its socket could not be made), which therefore still runs.
    void closeRequestWithNobodyListening() {
        TestHome home;
        const common::HomePaths paths(home.path());
        QCOMPARE(SingleInstance(paths).askHolderToClose(30000), SingleInstance::CloseAnswer::NoneRunning);
        QVERIFY(SingleInstance(paths).claim());

        QLockFile deaf(paths.logFile(u"cctv_upload.lock"_s));
        QVERIFY(deaf.tryLock());
        QCOMPARE(SingleInstance(paths).askHolderToClose(30000), SingleInstance::CloseAnswer::StillRunning);
    }

    // A person's later start says so, calls the running window to the front and opens none.
    void personsLaterStartCallsTheRunningWindow() {
        TestHome home;
        const ProgramStart first(home.config());
        QVERIFY(first.window());
        first.window()->showMinimized();
        QTRY_VERIFY(first.window()->isMinimized());

        QString said;
        QTimer answer;
        connect(&answer, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* message = qobject_cast<QMessageBox*>(widget);
                if (message && message->isVisible()) {
                    said = message->text() + u'|' + message->buttons().value(0)->text();
                    message->accept();
                }
            }
        });
        answer.start(10);
        const ProgramStart later(home.config());
        answer.stop();

        QVERIFY(!later.window());
        // Qt's own button speaks Korean too.
        QCOMPARE(said, u"영상 업로드가 이미 실행 중입니다.|확인"_s);
        QTRY_VERIFY(!first.window()->isMinimized());
        QVERIFY(first.window()->isVisible());
        QVERIFY(home.logMessages().filter(u"이미 실행 중"_s).isEmpty());
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
