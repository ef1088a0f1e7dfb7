// The soak: the built program (a build with the soak's address service, authority and scaled network
// time-out) in its real window on a virtual display, under libfaketime's fast clock, against an
// address service and a storage server on loopback, for days of simulated time. A recorder on the
// same clock writes clips into day folders; the storage server goes through outages; the program is
// killed and restarted; while the storage is down for long, the program starts with its clock a year
// ahead and the recordings volume fills. Then: every clip on the server whole, none before it settled,
// each in its day's ledger, at most one extra copy per kill, no clip the server lacked deleted but
// for room past retention and named in the log, day folders purged only past the kept days, a
// bounded operation log and memory that does not grow from day to day.
//
// CCTV_SOAK_HOURS sets the simulated hours (6 by default: one midnight, two outages, one kill, the
// clock a year ahead, the volume full); from 48 hours the storage is down for a day and a half and the
// clock also steps a year ahead while working and starts a day behind. CCTV_SOAK_SEED sets the plan's
// seed. scripts/soak runs it for days.
#include "built_in_address_service.h"
#include "engine/engine_texts.h"
#include "log/log_texts.h"
#include "recording_files.h"
#include "soak_storage.h"
#include "test_certificate.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRate = SOAK_RATE;
constexpr int kKeptDays = 2; // del_day: small, so that days expire within the soak
constexpr int kSettleMinutes = 15;
constexpr qint64 kMiB = 1024;
constexpr int kFloorMiB = 1; // min_free_mb: the floor the filled volume falls under

QString dayName(const QDate& day) {
    return day.toString(u"yyyyMMdd"_s);
}

QString duration(qint64 seconds) {
    if (seconds < 0)
        return u"-"_s + duration(-seconds);
    return seconds >= 3600 ? u"%1h%2m"_s.arg(seconds / 3600).arg(seconds % 3600 / 60, 2, 10, '0'_L1)
                           : u"%1m%2s"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, '0'_L1);
}

// The soak's simulated time: a fixed multiple of the real time since the soak began.
class FastClock {
public:
    explicit FastClock(const QDateTime& start) : m_start(start) { m_real.start(); }
    QDateTime now() const { return m_start.addMSecs(m_real.nsecsElapsed() * kRate / 1000000); }
    // libfaketime sets a process's clock to the "@" time of its FAKETIME value when it first reads
    // the value and whenever the value changes, and runs it at the rate from there; its second is
    // cut, so the program's clock is never ahead of this one but by aheadSeconds.
    QByteArray faketimeValue(qint64 aheadSeconds) const {
        return "@" + now().addSecs(aheadSeconds).toString(u"yyyy-MM-dd hh:mm:ss"_s).toLatin1() + " x" +
               QByteArray::number(kRate);
    }
    qint64 realMs() const { return m_real.elapsed(); }

private:
    QDateTime m_start;
    QElapsedTimer m_real;
};

// What happens when on the fast clock, run in time order as the clock passes.
class Timeline {
public:
    void at(const QDateTime& when, std::function<void()> action) {
        m_events.emplace(when, std::move(action));
    }
    void runDue(const QDateTime& now) {
        while (!m_events.empty() && m_events.begin()->first <= now) {
            const auto action = std::move(m_events.begin()->second);
            m_events.erase(m_events.begin());
            action();
        }
    }

private:
    std::multimap<QDateTime, std::function<void()>> m_events;
};

struct Clip {
    // Written and closed at once; written over minutes in place; written but for its index, then
    // left open and untouched past the settle time before the index and the close; written over
    // minutes beside the recordings root and moved into its day folder later.
    enum class Kind { Quick, Held, IdleOpen, MovedIn };
    QString name;
    Kind kind = Kind::Quick;
    QDateTime begin;
    int holdMinutes = 0;
    int moveDelayMinutes = 0;
    QByteArray bytes;
    QDate day;           // the folder it is recorded into: the day it began
    QDateTime lastWrite; // its last write on the fast clock, once closed
    // Set for a clip the recorder writes again once the server has it: the bytes it had before.
    QByteArray firstBytes = {};
};

struct Outage {
    QDateTime from;
    QDateTime to;
    SoakStorage::Mode mode;
};

// The program's clock set apart from the soak's from `at` on: by a restart, as a station that boots
// with a wrong clock (steppable: on a clock that a later step can move), or by a step while it runs.
struct ClockChange {
    enum class How { Restart, SteppableRestart, Step };
    QDateTime at;
    qint64 aheadSeconds = 0;
    How how = How::Restart;
};

struct Plan {
    QDateTime start;
    QDateTime end;
    QList<Clip> clips;
    QList<Clip> earlier;    // recorded before the soak
    QList<Outage> outages;  // the first one the storage's long one, while the clock goes wrong
    QList<QDateTime> kills; // the even ones kill during an upload, the odd ones at that moment
    QList<ClockChange> clockChanges;
    QDateTime fillAt;   // when something else takes the recordings volume's free space
    QString rerecorded; // the clip written again once the server has it: it must go up again
};

// Within the storage's long outage, so that nothing is sent while the program's clock calls a clip
// settled that is not: a start a year ahead, set right later; with the storage down for days, also a
// step a year ahead while working and a start a day behind, each set right by a restart. The volume
// fills once the clock is no longer ahead: a start a year ahead looks right to the program (nothing to
// compare it with), and only the recorder's own day folders then keep its unsent clips from counting
// as past retention.
void planClockFaults(Plan& plan, const QDateTime& downFrom, qint64 downFor) {
    const qint64 year = plan.start.secsTo(plan.start.addYears(1));
    using How = ClockChange::How;
    plan.clockChanges.append({downFrom.addSecs(5 * 60), year, How::Restart});
    if (downFor < 24 * 3600) {
        plan.clockChanges.append({downFrom.addSecs(downFor / 2), 0, How::Restart});
        plan.fillAt = downFrom.addSecs(downFor * 3 / 4);
        return;
    }
    const QDateTime stepAt = downFrom.addSecs(downFor / 6);
    plan.clockChanges.append({stepAt, 0, How::SteppableRestart});
    plan.clockChanges.append({stepAt.addSecs(3600), year, How::Step});
    plan.clockChanges.append({stepAt.addSecs(3 * 3600), 0, How::Restart});
    const QDateTime behindAt = downFrom.addSecs(downFor / 3);
    plan.clockChanges.append({behindAt, -24 * 3600, How::Restart});
    plan.clockChanges.append({behindAt.addSecs(3 * 3600), 0, How::Restart});
    plan.fillAt = behindAt.addSecs(3600);
}

// A recorder's day: a clip begins every 2 to 8 minutes until an hour and a quarter before the end,
// so the last one settles and goes out in time; outages and kills fall between the first half hour
// and three hours before the end, spread evenly, the storage's long outage first.
Plan makePlan(const QDateTime& start, int hours, quint32 seed) {
    QRandomGenerator random(seed);
    Plan plan;
    plan.start = start;
    plan.end = start.addSecs(qint64(hours) * 3600);
    int number = 0;
    for (QDateTime at = start.addSecs(60); at < plan.end.addSecs(-75 * 60);
         at = at.addSecs(60 * random.bounded(2, 9))) {
        Clip clip;
        const QString invoice = QString::number(4100000000LL + 7919LL * ++number);
        const int form = random.bounded(8);
        clip.name = form == 0   ? u"%1_포장.mp4"_s.arg(invoice)
                    : form == 1 ? u"반품_%1_%2.mp4"_s.arg(invoice).arg(random.bounded(1, 4))
                                : u"%1_%2.mp4"_s.arg(invoice).arg(random.bounded(1, 4));
        const int kind = random.bounded(20);
        clip.kind = kind < 6    ? Clip::Kind::Quick
                    : kind < 12 ? Clip::Kind::Held
                    : kind < 15 ? Clip::Kind::IdleOpen
                                : Clip::Kind::MovedIn;
        clip.begin = at;
        clip.holdMinutes = clip.kind == Clip::Kind::IdleOpen ? random.bounded(17, 21)
                           : clip.kind == Clip::Kind::Quick  ? 0
                                                             : random.bounded(5, 21);
        clip.moveDelayMinutes = clip.kind == Clip::Kind::MovedIn ? random.bounded(0, 21) : 0;
        QByteArray payload(random.bounded(2048, 65536), Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(payload.data()), payload.size() / 4);
        clip.bytes = mp4Clip(payload);
        clip.day = at.date();
        plan.clips.append(clip);
    }

    const QDateTime eventsFrom = start.addSecs(30 * 60);
    const QDateTime eventsTo = plan.end.addSecs(-3 * 3600);
    const qint64 window = eventsFrom.secsTo(eventsTo);
    // Answering 503 for a day and a half in runs of two days or more, for an hour and a half in short
    // ones.
    const qint64 downFor = hours >= 48 ? qint64(hours) * 3600 / 2 : std::min<qint64>(90 * 60, window * 2 / 3);
    const QDateTime downFrom = eventsFrom.addSecs(60 * random.bounded(1, 10));
    plan.outages.append({downFrom, downFrom.addSecs(downFor), SoakStorage::Mode::Unavailable});
    planClockFaults(plan, downFrom, downFor);
    const QDateTime restFrom = downFrom.addSecs(downFor + 600);
    // Dropped connections, an hour of uploads sent to a sign-in page, 503s, in turn.
    const int outages = std::max(2, hours / 14);
    constexpr SoakStorage::Mode kinds[] = {SoakStorage::Mode::Drop, SoakStorage::Mode::SignIn,
                                           SoakStorage::Mode::Unavailable};
    for (int i = 0; i < outages; ++i) {
        const qint64 slot = restFrom.secsTo(eventsTo) / outages;
        const SoakStorage::Mode mode = kinds[i % 3];
        const qint64 length = std::min<qint64>(
            mode == SoakStorage::Mode::SignIn ? 3600 : 60 * random.bounded(30, 121), slot - 600);
        const QDateTime from = restFrom.addSecs(slot * i + random.bounded(qint64(1), slot - length));
        plan.outages.append({from, from.addSecs(length), mode});
    }
    // Written again once the server has it, after the long outage, when the next pass can send it.
    const auto afterOutage = std::find_if(plan.clips.cbegin(), plan.clips.cend(), [&](const Clip& clip) {
        return clip.begin > plan.outages.first().to;
    });
    plan.rerecorded = afterOutage != plan.clips.cend() ? afterOutage->name : QString();
    const int kills = std::max(1, hours / 18);
    for (int i = 0; i < kills; ++i)
        plan.kills.append(eventsFrom.addSecs(window / kills * i + random.bounded(qint64(1), window / kills)));
    return plan;
}

// Writes clips as a recorder on the fast clock does: each write stamps the file with the fast
// clock's time, as the system would stamp it on a machine whose clock ran that fast.
class Recorder {
public:
    Recorder(QString root, QString beside, const FastClock& clock)
        : m_root(std::move(root)), m_beside(std::move(beside)), m_clock(clock) {}

    QString folderOf(const QDate& day) const { return m_root + u'/' + dayName(day); }
    QString pathOf(const Clip& clip) const { return folderOf(clip.day) + u'/' + clip.name; }

    // Schedules the clip's writes, close and move.
    void plan(Clip& clip, Timeline& timeline) {
        const QString writtenAt =
            clip.kind == Clip::Kind::MovedIn ? m_beside + u'/' + clip.name : pathOf(clip);
        // The index (moov) comes last, as a recorder writes it when it closes the clip.
        const qsizetype indexStart = clip.bytes.lastIndexOf("moov") - 4;
        const int pieces = clip.kind == Clip::Kind::Held || clip.kind == Clip::Kind::MovedIn
                               ? std::max(2, clip.holdMinutes / 2)
                               : 1;
        timeline.at(clip.begin, [this, &clip, writtenAt, indexStart, pieces] {
            QDir().mkpath(QFileInfo(writtenAt).path());
            m_open[writtenAt] = ::open(QFile::encodeName(writtenAt).constData(),
                                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            write(writtenAt, clip.bytes.left(indexStart / pieces));
        });
        for (int piece = 1; piece < pieces; ++piece) {
            const QDateTime when = clip.begin.addSecs(qint64(clip.holdMinutes) * 60 * piece / pieces);
            timeline.at(when, [this, &clip, writtenAt, indexStart, pieces, piece] {
                const qsizetype from = indexStart * piece / pieces;
                write(writtenAt, clip.bytes.mid(from, indexStart * (piece + 1) / pieces - from));
            });
        }
        timeline.at(clip.begin.addSecs(qint64(clip.holdMinutes) * 60), [this, &clip, writtenAt, indexStart] {
            write(writtenAt, clip.bytes.mid(indexStart));
            ::close(m_open.take(writtenAt));
            clip.lastWrite = m_lastStamp;
        });
        if (clip.kind == Clip::Kind::MovedIn) {
            timeline.at(clip.begin.addSecs(60 * qint64(clip.holdMinutes + clip.moveDelayMinutes)),
                        [this, &clip, writtenAt] {
                            QDir().mkpath(folderOf(clip.day));
                            if (::rename(QFile::encodeName(writtenAt).constData(),
                                         QFile::encodeName(pathOf(clip)).constData()) != 0)
                                failures.append(u"could not move %1 in"_s.arg(clip.name));
                        });
        }
    }

    // Still open when the soak ends (it never should be).
    int openFiles() const { return int(m_open.size()); }
    QStringList failures;

private:
    void write(const QString& path, const QByteArray& bytes) {
        const int fd = m_open.value(path, -1);
        m_lastStamp = m_clock.now();
        const qint64 ns = m_lastStamp.toMSecsSinceEpoch() * 1000000;
        const timespec stamp{time_t(ns / 1000000000), long(ns % 1000000000)};
        const timespec times[2] = {stamp, stamp};
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() ||
            ::futimens(fd, times) != 0)
            failures.append(u"could not write %1"_s.arg(path));
    }

    QString m_root;
    QString m_beside;
    const FastClock& m_clock;
    QMap<QString, int> m_open;
    QDateTime m_lastStamp;
};

// A virtual display of its own; -displayfd makes the server pick a free display and name it.
class VirtualDisplay {
public:
    VirtualDisplay() {
        m_server.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s,
                                   u"1280x800x24"_s});
        QByteArray output;
        while (!output.contains('\n') && m_server.waitForReadyRead(30000))
            output += m_server.readAllStandardOutput();
        if (output.trimmed().toInt() > 0 || output.trimmed() == "0")
            m_name = u":"_s + QString::fromLatin1(output.trimmed());
    }
    ~VirtualDisplay() {
        m_server.terminate();
        m_server.waitForFinished(10000);
    }
    QString name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};

// The program in its home folder, started as the station's session starts it, on the fast clock or
// apart from it.
class Program {
public:
    Program(const QString& home, const QString& display, const FastClock& clock)
        : m_clock(clock), m_clockFile(home + u"/faketime.rc"_s) {
        m_process.setProgram(home + u"/cctv-upload"_s);
        m_process.setWorkingDirectory(home);
        m_process.setStandardOutputFile(home + u"/program-output.txt"_s, QIODevice::Append);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(u"DISPLAY"_s, display);
        m_environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        m_environment.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
        m_environment.insert(u"LD_PRELOAD"_s, QString::fromUtf8(SOAK_FAKETIME_LIBRARY));
        // The program reads file times with fstatat, which libfaketime does not see, and with stat
        // and fstat, which it would shift: unshifted, all three agree, and the recorder stamps
        // its files on the fast clock itself.
        m_environment.insert(u"NO_FAKE_STAT"_s, u"1"_s);
    }
    ~Program() { stop(); }

    // The clock for the starts from now on. Steppable, its FAKETIME value comes from a file read at every
    // look (FAKETIME would take precedence over the file), so that rewriting it steps the running program's
    // clock; under Qt's many looks that clock ran minutes an hour ahead in trials, so only the run
    // that steps uses it, while the storage is down.
    void setClock(qint64 aheadSeconds, bool steppable) {
        m_aheadSeconds = aheadSeconds;
        m_steppable = steppable;
    }
    // libfaketime steps the boot and monotonic clocks with the wall clock, so the program cannot
    // tell this step from time passing; a step back would also hold Qt's timers until the monotonic
    // clock is back where it was.
    void stepClock(qint64 aheadSeconds) {
        m_aheadSeconds = aheadSeconds;
        if (m_steppable)
            writeClockFile();
        else
            failures.append(u"a step on a clock that cannot step"_s);
    }
    qint64 aheadSeconds() const { return m_aheadSeconds; }

    void start() {
        if (m_steppable) {
            writeClockFile();
            m_environment.remove(u"FAKETIME"_s);
            m_environment.insert(u"FAKETIME_TIMESTAMP_FILE"_s, m_clockFile);
            m_environment.insert(u"FAKETIME_NO_CACHE"_s, u"1"_s);
        } else {
            m_environment.insert(u"FAKETIME"_s, QString::fromLatin1(m_clock.faketimeValue(m_aheadSeconds)));
            m_environment.remove(u"FAKETIME_TIMESTAMP_FILE"_s);
            m_environment.remove(u"FAKETIME_NO_CACHE"_s);
        }
        m_process.setProcessEnvironment(m_environment);
        m_process.start();
        m_process.waitForStarted(30000);
        ++m_starts;
    }
    void kill() {
        if (!isRunning())
            return;
        ::kill(pid(), SIGKILL);
        m_process.waitForFinished(30000);
    }
    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(30000))
            kill();
    }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    pid_t pid() const { return pid_t(m_process.processId()); }
    int starts() const { return m_starts; }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    int exitCode() const { return m_process.exitCode(); }

    // VmRSS in KiB; nothing when the program is not running.
    std::optional<qint64> residentKiB() const {
        QFile status(u"/proc/%1/status"_s.arg(pid()));
        if (!isRunning() || !status.open(QIODevice::ReadOnly))
            return std::nullopt;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
        return std::nullopt;
    }

    QStringList failures;

private:
    void writeClockFile() {
        QSaveFile value(m_clockFile);
        if (!value.open(QIODevice::WriteOnly) ||
            value.write(m_clock.faketimeValue(m_aheadSeconds) + '\n') < 0 || !value.commit())
            failures.append(u"could not write %1"_s.arg(m_clockFile));
    }

    const FastClock& m_clock;
    const QString m_clockFile;
    qint64 m_aheadSeconds = 0;
    bool m_steppable = false;
    QProcess m_process;
    QProcessEnvironment m_environment;
    int m_starts = 0;
};

// Where the soak begins: 22:00, so a midnight comes within two hours, on a day the test
// certificate (valid from an hour back) already covers.
QDateTime soakStart() {
    const QDateTime now = QDateTime::currentDateTime();
    QDateTime start(now.date(), QTime(22, 0));
    return start < now ? start.addDays(1) : start;
}

// What the soak saw while it ran.
struct Observed {
    QDateTime ended;
    qint64 realMs = 0;
    int kills = 0;
    int killsAfterStoredUpload = 0;
    int starts = 0;
    QStringList unexpectedEnds;
    QMap<QDate, qint64> peakKiB;        // the program's VmRSS, by simulated day
    QSet<QDate> dayFolders;             // every day folder seen
    QMap<QDate, QDateTime> purgedAt;    // when each was first seen gone
    QSet<QDate> purgedWhileAhead;       // gone while the program's clock was ahead
    QMap<QString, QDateTime> deletedAt; // clips by path, when first seen gone from their folder
    QDateTime filledAt;
    int minutesUnderFloor = 0;
    QStringList recorderFailures;
    QStringList programFailures;
    int recorderOpenFiles = 0;
};

// The program, its servers, display and recorder on one fast clock, and what happens when: the
// recorder's writes, the outages, the kills and restarts, and every so often a look at the
// program's memory and at the day folders.
class Soak {
public:
    Soak(Plan& plan, const QString& home, const QString& root, const QString& beside,
         const TestCertificate& certificate, quint32 seed)
        : m_plan(plan), m_root(root), m_clock(plan.start), m_storage([this] { return m_clock.now(); }),
          m_addressService(certificate, m_storage.baseUrl(), u"https://127.0.0.1:%1"_s.arg(SOAK_ADDRESS_PORT),
                           SOAK_AUTH_KEY),
          m_recorder(root, beside, m_clock), m_program(home, m_display.name(), m_clock),
          m_restartDelays(seed) {}

    // Why the soak cannot run; empty when it can.
    QString obstacle() const {
        if (!m_addressService.isListening())
            return u"the soak's address port %1 is taken: is another soak running?"_s.arg(SOAK_ADDRESS_PORT);
        return m_display.name().isEmpty() ? u"Xvfb did not start"_s : QString();
    }

    const SoakStorage& storage() const { return m_storage; }

    // Runs until the planned end and then, should a clip still be on its way, up to an hour longer.
    Observed run() {
        for (Clip& clip : m_plan.clips)
            m_recorder.plan(clip, m_timeline);
        for (int i = 0; i < m_plan.kills.size(); ++i)
            planKill(m_plan.kills.at(i), i % 2 == 0);
        for (const Outage& outage : std::as_const(m_plan.outages)) {
            m_timeline.at(outage.from, [this, mode = outage.mode] { m_storage.setMode(mode); });
            m_timeline.at(outage.to, [this] { m_storage.setMode(SoakStorage::Mode::Store); });
        }
        for (const ClockChange& change : std::as_const(m_plan.clockChanges))
            m_timeline.at(change.at, [this, change] { changeClock(change); });
        m_timeline.at(m_plan.fillAt, [this] { m_capacity = usedBytes() + kFloorMiB * kMiB * kMiB - 65536; });
        watchFolders(m_plan.start);
        m_program.start();
        sampleMemory(m_plan.start);

        QEventLoop loop;
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const QDateTime now = m_clock.now();
            noticeEnd(now);
            m_timeline.runDue(now);
            if (now >= m_plan.end.addSecs(3600) || (now >= m_plan.end && allStoredAndPurged()))
                loop.quit();
        });
        tick.start();
        loop.exec();
        m_seen.ended = m_clock.now();
        m_seen.realMs = m_clock.realMs();
        m_program.stop();
        m_seen.starts = m_program.starts();
        m_seen.recorderFailures += m_recorder.failures;
        m_seen.programFailures = m_program.failures;
        m_seen.recorderOpenFiles = m_recorder.openFiles();
        return m_seen;
    }

private:
    // The program down without a restart planned: killed by the storage server as armed, or
    // ended by itself, which no soak should see.
    void noticeEnd(const QDateTime& now) {
        if (m_program.isRunning() || m_restartPending)
            return;
        // The storage server disarms itself as it kills.
        if (m_killArmed && !m_storage.disarm()) {
            ++m_seen.kills;
            ++m_seen.killsAfterStoredUpload;
        } else {
            m_seen.unexpectedEnds.append(u"%1 the program ended by itself (status %2, code %3)"_s.arg(
                now.toString(Qt::ISODate), QString::number(m_program.exitStatus()),
                QString::number(m_program.exitCode())));
        }
        m_killArmed = false;
        restartLater();
    }

    void restartLater() {
        m_restartPending = true;
        m_timeline.at(m_clock.now().addSecs(60 * m_restartDelays.bounded(1, 6)), [this] {
            m_restartPending = false;
            m_program.start();
        });
    }

    void killNow() {
        m_program.kill();
        ++m_seen.kills;
        restartLater();
    }

    // A restart on a wrong clock kills the program now (a kill armed for an upload is dropped), or
    // takes the clock to the restart already due.
    void changeClock(const ClockChange& change) {
        if (change.how == ClockChange::How::Step)
            return m_program.stepClock(change.aheadSeconds);
        m_program.setClock(change.aheadSeconds, change.how == ClockChange::How::SteppableRestart);
        if (!m_program.isRunning())
            return;
        if (m_killArmed && m_storage.disarm())
            m_killArmed = false;
        killNow();
    }

    // A kill planned while the program is down waits for its restart.
    void planKill(const QDateTime& at, bool afterStoredUpload) {
        m_timeline.at(at, [this, at, afterStoredUpload] {
            if (!m_program.isRunning())
                return planKill(at.addSecs(600), afterStoredUpload);
            if (!afterStoredUpload)
                return killNow();
            // Killed right after an upload is stored, before its ledger line: the one case that
            // sends a clip twice. Without an upload within half an hour, killed then.
            m_killArmed = true;
            m_storage.killOnNextUpload(m_program.pid());
            m_timeline.at(at.addSecs(30 * 60), [this] {
                if (m_storage.disarm()) {
                    m_killArmed = false;
                    killNow();
                }
            });
        });
    }

    // Every ten simulated minutes.
    void sampleMemory(const QDateTime& when) {
        if (const std::optional<qint64> kib = m_program.residentKiB())
            m_seen.peakKiB[when.date()] = std::max(m_seen.peakKiB.value(when.date()), *kib);
        m_timeline.at(when.addSecs(600), [this, when] { sampleMemory(when.addSecs(600)); });
    }

    // Every simulated minute: the day folders, the clips in them and the volume's free space.
    void watchFolders(const QDateTime& when) {
        const bool ahead = m_program.aheadSeconds() > 0 || m_aheadAtLastWatch;
        m_aheadAtLastWatch = m_program.aheadSeconds() > 0;
        for (const QString& name : QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            m_seen.dayFolders.insert(QDate::fromString(name, u"yyyyMMdd"_s));
        for (const QDate& day : std::as_const(m_seen.dayFolders)) {
            if (!m_seen.purgedAt.contains(day) && !QFileInfo::exists(m_recorder.folderOf(day))) {
                m_seen.purgedAt.insert(day, m_clock.now());
                if (ahead)
                    m_seen.purgedWhileAhead.insert(day);
            }
        }
        for (const QList<Clip>* clips : {&m_plan.earlier, &m_plan.clips}) {
            for (const Clip& clip : *clips) {
                const QString path = m_recorder.pathOf(clip);
                if (QFileInfo::exists(path))
                    m_present.insert(path);
                else if (m_present.remove(path))
                    m_seen.deletedAt.insert(path, m_clock.now());
            }
        }
        rerecordOnceStored();
        writeFreeSpace();
        m_timeline.at(when.addSecs(60), [this, when] { watchFolders(when.addSecs(60)); });
    }

    // The recorder writes the chosen clip again, as a repair tool or a second take would, once the
    // server has its first bytes; the server must get the new ones too.
    void rerecordOnceStored() {
        for (Clip& clip : m_plan.clips) {
            if (clip.name != m_plan.rerecorded || !clip.firstBytes.isEmpty() ||
                !QFileInfo::exists(m_recorder.pathOf(clip)))
                continue;
            const QList<SoakStorage::Arrival> stored = m_storage.stored();
            if (std::none_of(stored.cbegin(), stored.cend(), [&](const SoakStorage::Arrival& arrival) {
                    return arrival.fileName == clip.name;
                }))
                return;
            clip.firstBytes = clip.bytes;
            clip.bytes = mp4Clip("written again " + clip.firstBytes.right(64));
            const qint64 ns = m_clock.now().toMSecsSinceEpoch() * 1000000;
            const timespec stamp{time_t(ns / 1000000000), long(ns % 1000000000)};
            const timespec times[2] = {stamp, stamp};
            const QByteArray path = QFile::encodeName(m_recorder.pathOf(clip));
            const int fd = ::open(path.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0 ||
                ::write(fd, clip.bytes.constData(), size_t(clip.bytes.size())) != clip.bytes.size() ||
                ::futimens(fd, times) != 0)
                m_seen.recorderFailures.append(u"could not write %1 again"_s.arg(clip.name));
            if (fd >= 0)
                ::close(fd);
            clip.lastWrite = m_clock.now();
        }
    }

    qint64 usedBytes() const {
        qint64 used = 0;
        for (QDirIterator files(m_root, QDir::Files, QDirIterator::Subdirectories); files.hasNext();)
            used += files.nextFileInfo().size();
        return used;
    }

    // The program reads the figure at the start of each pass, as it would ask the volume.
    void writeFreeSpace() {
        const qint64 free = m_capacity - usedBytes();
        if (free < kFloorMiB * kMiB * kMiB) {
            ++m_seen.minutesUnderFloor;
            if (!m_seen.filledAt.isValid())
                m_seen.filledAt = m_clock.now();
        }
        QSaveFile figure(QStringLiteral(SOAK_FREE_SPACE_FILE));
        if (!figure.open(QIODevice::WriteOnly) ||
            figure.write(QByteArray::number(std::max<qint64>(0, free))) < 0 || !figure.commit())
            m_seen.recorderFailures.append(u"could not write the free space figure"_s);
    }

    // Every clip on the server or deleted (judged at the end), and no day folder past the kept days
    // left: one that held unsent clips goes with the first pass after the last of them is sent.
    bool allStoredAndPurged() const {
        QSet<QString> names;
        for (const SoakStorage::Arrival& arrival : m_storage.stored())
            names.insert(arrival.fileName);
        const auto gone = [&](const Clip& clip) {
            return names.contains(clip.name) || m_seen.deletedAt.contains(m_recorder.pathOf(clip));
        };
        const QDate firstKept = m_clock.now().date().addDays(1 - kKeptDays);
        const QStringList folders = QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return std::all_of(m_plan.earlier.cbegin(), m_plan.earlier.cend(), gone) &&
               std::all_of(m_plan.clips.cbegin(), m_plan.clips.cend(), gone) &&
               std::none_of(folders.cbegin(), folders.cend(), [&](const QString& name) {
                   return QDate::fromString(name, u"yyyyMMdd"_s) < firstKept;
               });
    }

    Plan& m_plan;
    QString m_root;
    FastClock m_clock;
    SoakStorage m_storage;
    const BuiltInAddressService m_addressService;
    const VirtualDisplay m_display;
    Recorder m_recorder;
    Program m_program;
    Timeline m_timeline;
    QRandomGenerator m_restartDelays;
    bool m_restartPending = false;
    bool m_killArmed = false;
    bool m_aheadAtLastWatch = false;
    QSet<QString> m_present;                                    // clips seen in their folders
    qint64 m_capacity = std::numeric_limits<qint64>::max() / 2; // until something else fills it
    Observed m_seen;
};

// What the checks at the end found.
struct Findings {
    QMap<QString, int> copies; // stored uploads by clip
    int extraCopies = 0;
    qint64 shortestWaitSeconds = std::numeric_limits<qint64>::max(); // from last write to arrival
    QStringList missing;
    QStringList strangers; // stored, but no clip the program should have sent
    QStringList broken;
    QStringList early;
    QStringList unledgered;
    QStringList purgedTooSoon;
    QStringList keptTooLong;
    int unsentDeleted = 0;  // deleted before the server had them
    QStringList lostUnsent; // of those, deleted within the kept days or not named in the log
    QStringList logLines;
    QStringList clipLines; // operation log lines naming a clip
    QMap<QString, int> logKinds;
    int logBound = 0;
};

QStringList ledgerLines(const QString& path) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    return QString(utf8.decode(readBytes(path))).split(u"\r\n"_s, Qt::SkipEmptyParts);
}

// Holds the server's uploads, the ledgers, the day folders, the clips' deletions and the operation
// log against the clips the program had to send (expected, by name).
Findings examine(const QMap<QString, const Clip*>& expected, const QList<SoakStorage::Arrival>& stored,
                 const Plan& plan, const Observed& seen, const QString& home, const QString& root) {
    Findings found;
    for (const SoakStorage::Arrival& arrival : stored) {
        const Clip* clip = expected.value(arrival.fileName);
        if (!clip) {
            found.strangers.append(arrival.fileName);
            continue;
        }
        ++found.copies[arrival.fileName];
        if (arrival.content != clip->bytes && arrival.content != clip->firstBytes)
            found.broken.append(arrival.fileName);
        // The first bytes of a clip written again went up before its last write.
        if (arrival.content != clip->bytes)
            continue;
        found.shortestWaitSeconds = std::min(found.shortestWaitSeconds, clip->lastWrite.secsTo(arrival.at));
        if (clip->lastWrite.msecsTo(arrival.at) / 60000 <= kSettleMinutes)
            found.early.append(u"%1 last written %2, arrived %3"_s.arg(
                clip->name, clip->lastWrite.toString(Qt::ISODate), arrival.at.toString(Qt::ISODate)));
    }

    QStringDecoder utf8(QStringDecoder::Utf8);
    found.logLines = QString(utf8.decode(readBytes(home + u"/log/cctv_upload.log"_s)))
                         .split(u"\r\n"_s, Qt::SkipEmptyParts);
    const auto named = [&](const QString& path) {
        return std::any_of(found.logLines.cbegin(), found.logLines.cend(), [&](const QString& line) {
            return line.endsWith(log_texts::unsentDeletedForRoom + path);
        });
    };

    // A clip gone from its folder before the server had it: only for room past retention (on the
    // soak's clock, which the program's never runs ahead of when the volume fills), named in the log.
    QMap<QString, QDateTime> firstArrival;
    for (const SoakStorage::Arrival& arrival : stored) {
        if (!firstArrival.contains(arrival.fileName))
            firstArrival.insert(arrival.fileName, arrival.at);
    }
    for (const Clip* clip : expected) {
        const QString path = root + u'/' + dayName(clip->day) + u'/' + clip->name;
        const QDateTime deleted = seen.deletedAt.value(path);
        if (!deleted.isValid() ||
            (firstArrival.contains(clip->name) && firstArrival.value(clip->name) < deleted))
            continue;
        ++found.unsentDeleted;
        if (clip->day.daysTo(deleted.date()) < kKeptDays || !named(path))
            found.lostUnsent.append(path + u" at "_s + deleted.toString(Qt::ISODate));
    }

    QMap<QDate, QStringList> ledgers;
    for (const Clip* clip : expected) {
        if (!found.copies.contains(clip->name)) {
            // Deleted unsent: judged above.
            if (!seen.deletedAt.contains(root + u'/' + dayName(clip->day) + u'/' + clip->name))
                found.missing.append(clip->name);
            continue;
        }
        // A clip written again after its upload goes up once more, with its new bytes last, unless
        // its new bytes were deleted for room (judged above).
        const bool deleted = seen.deletedAt.contains(root + u'/' + dayName(clip->day) + u'/' + clip->name);
        const int copiesDue = clip->firstBytes.isEmpty() || deleted ? 1 : 2;
        found.extraCopies += found.copies.value(clip->name) - copiesDue;
        if (found.copies.value(clip->name) < copiesDue)
            found.missing.append(clip->name + u" as written again"_s);
        if (!ledgers.contains(clip->day))
            ledgers.insert(clip->day, ledgerLines(home + u"/log/live_"_s + dayName(clip->day) + u".log"_s));
        if (!ledgers.value(clip->day).contains(clip->name + u"=1"_s))
            found.unledgered.append(dayName(clip->day) + u'/' + clip->name);
    }

    // Purged: only days past the kept days, and by the end every such day. A day folder whose clips
    // the server all has may go sooner while the program's clock runs ahead (by its clock the day is
    // past retention); an unsent clip deleted with it is caught above. A day past retention stays
    // while it holds unsent clips, so the soak runs on until the pass after the last is sent.
    for (const QDate& day : seen.dayFolders) {
        const bool purged = seen.purgedAt.contains(day);
        if (purged && day.daysTo(seen.purgedAt.value(day).date()) < kKeptDays &&
            !seen.purgedWhileAhead.contains(day))
            found.purgedTooSoon.append(dayName(day) + u" at "_s +
                                       seen.purgedAt.value(day).toString(Qt::ISODate));
        if (!purged && day.daysTo(seen.ended.date()) >= kKeptDays)
            found.keptTooLong.append(dayName(day));
    }

    static const QRegularExpression number(u"\\d+"_s);
    for (const QString& line : std::as_const(found.logLines)) {
        // An unsent clip deleted for room is the one clip the log names.
        if (!line.contains(log_texts::unsentDeletedForRoom) &&
            std::any_of(expected.cbegin(), expected.cend(),
                        [&](const Clip* clip) { return line.contains(clip->name); }))
            found.clipLines.append(line);
        // Kinds by the message's first words, before its " : ", with counts as N.
        ++found.logKinds[line.mid(22).section(u" : "_s, 0, 0).replace(number, u"N"_s)];
    }
    // A failing pass is logged when its reason changes or an hour has passed, and every pass warns
    // while the oldest kept day holds unsent clips: at most two lines a pass through each outage,
    // one a pass in the hour after each midnight, a few for each start. A line per clip per pass
    // would pass that within the first outage. Each start may tell every day folder kept past
    // retention once (all of them, a year ahead) and the clock in doubt once; under the floor, a line
    // for the room made in each pass, the shortage by the hour, and the path of each unsent clip.
    int passesInOutages = 0;
    for (const Outage& outage : plan.outages)
        passesInOutages += int(outage.from.secsTo(outage.to) / 180) + 1;
    found.logBound = 10 + 2 * seen.starts + 2 * passesInOutages + 20 * int(plan.start.daysTo(seen.ended)) +
                     seen.starts * (int(seen.dayFolders.size()) + 1) + 2 * (seen.minutesUnderFloor / 3 + 1) +
                     found.unsentDeleted;
    return found;
}

template <typename Map, typename Text> QString joined(const Map& map, Text text) {
    QStringList texts;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        texts.append(text(it.key(), it.value()));
    return texts.join(u", "_s);
}

QString clockChangeText(const ClockChange& change) {
    const QString by = change.aheadSeconds == 0  ? u"set right"_s
                       : change.aheadSeconds > 0 ? u"%1 days ahead"_s.arg(change.aheadSeconds / 86400)
                                                 : u"%1 days behind"_s.arg(-change.aheadSeconds / 86400);
    return u"%1 %2 at %3"_s.arg(
        by, change.how == ClockChange::How::Step ? u"by a step while working"_s : u"by a restart"_s,
        change.at.toString(u"MM-dd hh:mm"_s));
}

QString summary(const Plan& plan, int expired, const Observed& seen, const SoakStorage& storage,
                const Findings& found) {
    int held = 0, idle = 0, moved = 0, hangul = 0;
    for (const Clip& clip : plan.clips) {
        held += clip.kind == Clip::Kind::Held;
        idle += clip.kind == Clip::Kind::IdleOpen;
        moved += clip.kind == Clip::Kind::MovedIn;
        hangul +=
            std::any_of(clip.name.cbegin(), clip.name.cend(), [](QChar c) { return c.unicode() >= 0xAC00; });
    }
    QStringList clockChanges;
    for (const ClockChange& change : plan.clockChanges)
        clockChanges.append(clockChangeText(change));
    QStringList outages;
    for (const Outage& outage : plan.outages)
        outages.append(u"%1 %2 from %3"_s.arg(
            outage.mode == SoakStorage::Mode::Drop     ? u"dropped"_s
            : outage.mode == SoakStorage::Mode::SignIn ? u"sign-in redirect"_s
                                                       : u"503"_s,
            duration(outage.from.secsTo(outage.to)), outage.from.toString(u"MM-dd hh:mm"_s)));
    const qint64 wait =
        found.shortestWaitSeconds == std::numeric_limits<qint64>::max() ? 0 : found.shortestWaitSeconds;
    return u"soak: %1 simulated hours, %2 to %3, x%4, %5 real\n"_s.arg(plan.start.secsTo(plan.end) / 3600)
               .arg(plan.start.toString(u"yyyy-MM-dd hh:mm"_s), seen.ended.toString(u"yyyy-MM-dd hh:mm"_s))
               .arg(kRate)
               .arg(duration(seen.realMs / 1000)) +
           u"clips: %1 recorded (%2 held open, %3 left open past the settle time, %4 moved in, %5 Hangul "
           u"names) "
           u"+ %6 from earlier days (%7 past the kept days)\n"_s.arg(plan.clips.size())
               .arg(held)
               .arg(idle)
               .arg(moved)
               .arg(hangul)
               .arg(plan.earlier.size())
               .arg(expired) +
           u"uploads: %1 stored (%2 clips, %3 extra copies), %4 answered 503, %5 dropped, %6 sent to "
           u"sign in; shortest wait after a last write %7\n"_s.arg(storage.stored().size())
               .arg(found.copies.size())
               .arg(found.extraCopies)
               .arg(storage.answered503())
               .arg(storage.dropped())
               .arg(storage.signInAnswers())
               .arg(duration(wait)) +
           u"kills: %1 (%2 right after a stored upload), %3 starts; midnights: %4\n"_s.arg(seen.kills)
               .arg(seen.killsAfterStoredUpload)
               .arg(seen.starts)
               .arg(plan.start.daysTo(seen.ended)) +
           u"outages: %1\n"_s.arg(outages.join(u", "_s)) + u"clock: %1\n"_s.arg(clockChanges.join(u", "_s)) +
           u"volume: under the %1 MiB floor from %2 for %3 simulated minutes; %4 clips deleted before the "
           u"server had them, %5 of them within the kept days or not named in the log\n"_s.arg(kFloorMiB)
               .arg(seen.filledAt.toString(u"MM-dd hh:mm"_s))
               .arg(seen.minutesUnderFloor)
               .arg(found.unsentDeleted)
               .arg(found.lostUnsent.size()) +
           u"purged: %1\n"_s.arg(joined(seen.purgedAt,
                                        [](const QDate& day, const QDateTime& at) {
                                            return dayName(day) + u" at "_s + at.toString(u"MM-dd hh:mm"_s);
                                        })) +
           u"operation log: %1 lines (bound %2): %3\n"_s.arg(found.logLines.size())
               .arg(found.logBound)
               .arg(joined(found.logKinds,
                           [](const QString& kind, int count) { return u"%1 x%2"_s.arg(kind).arg(count); })) +
           u"peak memory (VmRSS) per simulated day: %1\n"_s.arg(
               joined(seen.peakKiB, [](const QDate& day, qint64 kib) {
                   return u"%1 %2 MiB"_s.arg(day.toString(u"MM-dd"_s)).arg(double(kib) / kMiB, 0, 'f', 1);
               }));
}

} // namespace

class SoakTest : public QObject {
    Q_OBJECT

private slots:
    void clipsGoOutOnceSettledThroughOutagesKillsMidnightsClockFaultsAndAFullVolume() {
        if (QByteArrayLiteral(SOAK_PROGRAM).isEmpty())
            QSKIP("the sanitized build does not build the soak's own program: a second sanitized build "
                  "of the program would add minutes to the suite; the normal build runs the soak");
        QVERIFY2(QFileInfo::exists(QStringLiteral(SOAK_FAKETIME_LIBRARY)),
                 "libfaketime is missing: scripts/setup installs the faketime package");
        const int hours = qEnvironmentVariableIsSet("CCTV_SOAK_HOURS")
                              ? qEnvironmentVariableIntValue("CCTV_SOAK_HOURS")
                              : 6;
        QVERIFY2(hours >= 5, "a soak needs at least 5 simulated hours for its outages, kill and midnight");
        const quint32 seed = qEnvironmentVariableIsSet("CCTV_SOAK_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("CCTV_SOAK_SEED"))
                                 : 20261213;

        // Kept when a check fails, for a look at the program's home and the recordings.
        QTemporaryDir work;
        work.setAutoRemove(false);
        const QString home = work.filePath(u"home"_s);
        const QString root = work.filePath(u"recordings"_s);
        const QString beside = work.filePath(u"recorder-work"_s);
        QVERIFY(QDir().mkpath(home + u"/log"_s) && QDir().mkpath(root) && QDir().mkpath(beside));
        QVERIFY(QFile::copy(QStringLiteral(SOAK_PROGRAM), home + u"/cctv-upload"_s));
        QVERIFY(writeBytes(home + u"/CCTV_Config.ini"_s,
                           "[CCTV]\nsave_dir=" + root.toUtf8() +
                               "\ndel_day=" + QByteArray::number(kKeptDays) +
                               "\nauto_start=1\nmin_free_mb=" + QByteArray::number(kFloorMiB) + "\n"));
        // Valid for the program's clock a year ahead and a day behind: a station's certificate
        // check is not what the clock faults are about, and with it failing no pass would run.
        // The authority is the one the program was built with.
        const TestCertificate certificate(QStringLiteral(SOAK_AUTHORITY_FOLDER), "IP:127.0.0.1",
                                          hours / 24 + 3 + 366, 2);
        QVERIFY(certificate.isValid());

        // Days recorded before the soak: two past the kept days and yesterday, which the first pass
        // catches up (the kept days first); a pass after that purges the two.
        Plan plan = makePlan(soakStart(), hours, seed);
        const QDate firstDay = plan.start.date();
        int expired = 0;
        for (int daysBack = 1; daysBack <= 3; ++daysBack) {
            const QDate day = firstDay.addDays(-daysBack);
            for (int i = 1; i <= 2; ++i) {
                Clip clip;
                clip.name = u"%1%2_%3.mp4"_s.arg(daysBack).arg(dayName(day)).arg(i);
                clip.day = day;
                clip.lastWrite = QDateTime(day, QTime(12, i));
                clip.bytes = mp4Clip(clip.name.toUtf8().repeated(100));
                const QString path = root + u'/' + dayName(day) + u'/' + clip.name;
                QVERIFY(QDir().mkpath(QFileInfo(path).path()) && writeBytes(path, clip.bytes) &&
                        setLastWrite(path, clip.lastWrite));
                plan.earlier.append(clip);
                expired += daysBack >= kKeptDays;
            }
        }

        Soak soak(plan, home, root, beside, certificate, seed);
        QVERIFY2(soak.obstacle().isEmpty(), qPrintable(soak.obstacle()));
        const Observed seen = soak.run();
        // Every clip, those past the kept days too: the server must have each but those deleted for
        // room past retention.
        QMap<QString, const Clip*> expected;
        for (const QList<Clip>* clips : {&plan.earlier, &plan.clips}) {
            for (const Clip& clip : *clips)
                expected.insert(clip.name, &clip);
        }
        const Findings found = examine(expected, soak.storage().stored(), plan, seen, home, root);
        std::printf("%s(seed %u, work folder %s)\n",
                    summary(plan, expired, seen, soak.storage(), found).toUtf8().constData(), seed,
                    qPrintable(work.path()));
        std::fflush(stdout);

        QVERIFY2(seen.unexpectedEnds.isEmpty(), qPrintable(seen.unexpectedEnds.join(u'\n')));
        QVERIFY2(seen.recorderFailures.isEmpty(), qPrintable(seen.recorderFailures.join(u'\n')));
        QVERIFY2(seen.programFailures.isEmpty(), qPrintable(seen.programFailures.join(u'\n')));
        QCOMPARE(seen.recorderOpenFiles, 0);
        QVERIFY2(soak.storage().malformed().isEmpty(), qPrintable(soak.storage().malformed().join(u'\n')));
        QVERIFY2(seen.kills >= plan.kills.size(), "a planned kill did not happen");
        QVERIFY2(found.missing.isEmpty(), qPrintable(u"not on the server: "_s + found.missing.join(u", "_s)));
        QVERIFY2(found.lostUnsent.isEmpty(),
                 qPrintable(u"deleted before the server had it, within the kept days or unannounced: "_s +
                            found.lostUnsent.join(u", "_s)));
        // The faults took hold: the volume went under the floor and the program made room; a start on
        // a clock a day behind the day it already worked put the clock in doubt.
        QVERIFY2(seen.minutesUnderFloor > 0, "the volume never went under the floor");
        QVERIFY2(std::any_of(found.logLines.cbegin(), found.logLines.cend(),
                             [](const QString& line) {
                                 return line.contains(engine_texts::roomMade.section(u'%', 0, 0));
                             }),
                 "no room made for the recorder");
        const bool behind = std::any_of(plan.clockChanges.cbegin(), plan.clockChanges.cend(),
                                        [](const ClockChange& change) { return change.aheadSeconds < 0; });
        QVERIFY2(!behind || std::any_of(found.logLines.cbegin(), found.logLines.cend(),
                                        [](const QString& line) {
                                            return line.contains(engine_texts::clockInDoubt);
                                        }),
                 "a clock a day behind the day already worked was not put in doubt");
        QVERIFY2(found.strangers.isEmpty(),
                 qPrintable(u"sent but no clip to send: "_s + found.strangers.join(u", "_s)));
        QVERIFY2(found.broken.isEmpty(),
                 qPrintable(u"not whole on the server: "_s + found.broken.join(u", "_s)));
        QVERIFY2(found.extraCopies <= seen.kills,
                 qPrintable(u"%1 extra copies for %2 kills"_s.arg(found.extraCopies).arg(seen.kills)));
        QVERIFY2(found.early.isEmpty(),
                 qPrintable(u"sent before it settled: "_s + found.early.join(u"; "_s)));
        QVERIFY2(found.unledgered.isEmpty(),
                 qPrintable(u"not in its day's ledger: "_s + found.unledgered.join(u", "_s)));
        QVERIFY2(found.purgedTooSoon.isEmpty(),
                 qPrintable(u"purged within the kept days: "_s + found.purgedTooSoon.join(u", "_s)));
        QVERIFY2(found.keptTooLong.isEmpty(),
                 qPrintable(u"not purged past the kept days: "_s + found.keptTooLong.join(u", "_s)));
        QVERIFY2(found.clipLines.isEmpty(),
                 qPrintable(u"operation log lines naming clips: "_s + found.clipLines.join(u'\n')));
        QVERIFY2(found.logLines.size() <= found.logBound, qPrintable(found.logLines.join(u'\n')));
        // The last day's peak within a tenth and 2 MiB of the first day's: growth per clip or per
        // pass would pass that within a day or two of hundreds of clips and passes.
        QVERIFY(seen.peakKiB.size() >= 2);
        QVERIFY2(seen.peakKiB.last() <= seen.peakKiB.first() * 11 / 10 + 2 * kMiB,
                 qPrintable(u"memory grew from the first simulated day to the last"_s));
        work.setAutoRemove(true);
    }
};

QTEST_GUILESS_MAIN(SoakTest)
#include "soak_test.moc"
