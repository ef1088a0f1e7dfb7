// The soak: the built program (a build with the soak's address service, authority and scaled network
// time-out) in its real window on a virtual display, under libfaketime's fast clock, against an
// address service and a storage server on loopback, for days of simulated time. A recorder on the
// same clock writes clips into day folders; the storage server goes through outages; the program is
// killed and restarted. Then: every clip on the server whole, none before it settled, each in its
// day's ledger, at most one extra copy per kill, only expired days purged, a bounded operation log
// and memory that does not grow from day to day.
//
// CCTV_SOAK_HOURS sets the simulated hours (6 by default: one midnight, two outages, one kill);
// CCTV_SOAK_SEED the plan's seed. scripts/soak runs it for days.
#include "built_in_address_service.h"
#include "recording_files.h"
#include "soak_storage.h"
#include "test_certificate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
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
    // libfaketime starts a process's clock where FAKETIME says, when the process starts, and runs
    // it at the rate; its first second is cut, so the program's clock is never ahead of this one.
    QByteArray faketimeFromNow() const {
        return "@" + now().toString(u"yyyy-MM-dd hh:mm:ss"_s).toLatin1() + " x" + QByteArray::number(kRate);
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
};

struct Outage {
    QDateTime from;
    QDateTime to;
    SoakStorage::Mode mode;
};

struct Plan {
    QDateTime start;
    QDateTime end;
    QList<Clip> clips;
    QList<Outage> outages;
    QList<QDateTime> kills; // the even ones kill during an upload, the odd ones at that moment
};

// A recorder's day: a clip begins every 2 to 8 minutes until an hour and a quarter before the end,
// so the last one settles and goes out in time; outages and kills fall between the first half hour
// and three hours before the end, spread evenly.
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
    const qint64 window = eventsFrom.secsTo(plan.end.addSecs(-3 * 3600));
    const int outages = std::max(2, hours / 14);
    for (int i = 0; i < outages; ++i) {
        const qint64 slot = window / outages;
        const qint64 length = std::min<qint64>(60 * random.bounded(30, 121), slot - 600);
        const QDateTime from = eventsFrom.addSecs(slot * i + random.bounded(qint64(1), slot - length));
        plan.outages.append(
            {from, from.addSecs(length), i % 2 ? SoakStorage::Mode::Drop : SoakStorage::Mode::Unavailable});
    }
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

// The program in its home folder, started as the station's session starts it, on the fast clock.
class Program {
public:
    Program(const QString& home, const QString& display, const FastClock& clock) : m_clock(clock) {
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

    void start() {
        m_environment.insert(u"FAKETIME"_s, QString::fromLatin1(m_clock.faketimeFromNow()));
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

private:
    const FastClock& m_clock;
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
    QMap<QDate, qint64> peakKiB;     // the program's VmRSS, by simulated day
    QSet<QDate> dayFolders;          // every day folder seen
    QMap<QDate, QDateTime> purgedAt; // when each was first seen gone
    QStringList recorderFailures;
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
            if (now >= m_plan.end.addSecs(3600) || (now >= m_plan.end && allStored()))
                loop.quit();
        });
        tick.start();
        loop.exec();
        m_seen.ended = m_clock.now();
        m_seen.realMs = m_clock.realMs();
        m_program.stop();
        m_seen.starts = m_program.starts();
        m_seen.recorderFailures = m_recorder.failures;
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

    // Every simulated minute.
    void watchFolders(const QDateTime& when) {
        for (const QString& name : QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            m_seen.dayFolders.insert(QDate::fromString(name, u"yyyyMMdd"_s));
        for (const QDate& day : std::as_const(m_seen.dayFolders)) {
            if (!m_seen.purgedAt.contains(day) && !QFileInfo::exists(m_recorder.folderOf(day)))
                m_seen.purgedAt.insert(day, m_clock.now());
        }
        m_timeline.at(when.addSecs(60), [this, when] { watchFolders(when.addSecs(60)); });
    }

    bool allStored() const {
        QSet<QString> names;
        for (const SoakStorage::Arrival& arrival : m_storage.stored())
            names.insert(arrival.fileName);
        return std::all_of(m_plan.clips.cbegin(), m_plan.clips.cend(),
                           [&](const Clip& clip) { return names.contains(clip.name); });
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
    QStringList logLines;
    QStringList clipLines; // operation log lines naming a clip
    QMap<QString, int> logKinds;
    int logBound = 0;
};

QStringList ledgerLines(const QString& path) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    return QString(utf8.decode(readBytes(path))).split(u"\r\n"_s, Qt::SkipEmptyParts);
}

// Holds the server's uploads, the ledgers, the day folders and the operation log against the
// clips the program had to send (expected, by name).
Findings examine(const QMap<QString, const Clip*>& expected, const QList<SoakStorage::Arrival>& stored,
                 const Plan& plan, const Observed& seen, const QString& home) {
    Findings found;
    for (const SoakStorage::Arrival& arrival : stored) {
        const Clip* clip = expected.value(arrival.fileName);
        if (!clip) {
            found.strangers.append(arrival.fileName);
            continue;
        }
        ++found.copies[arrival.fileName];
        if (arrival.content != clip->bytes)
            found.broken.append(arrival.fileName);
        found.shortestWaitSeconds = std::min(found.shortestWaitSeconds, clip->lastWrite.secsTo(arrival.at));
        if (clip->lastWrite.msecsTo(arrival.at) / 60000 <= kSettleMinutes)
            found.early.append(u"%1 last written %2, arrived %3"_s.arg(
                clip->name, clip->lastWrite.toString(Qt::ISODate), arrival.at.toString(Qt::ISODate)));
    }

    QMap<QDate, QStringList> ledgers;
    for (const Clip* clip : expected) {
        if (!found.copies.contains(clip->name)) {
            found.missing.append(clip->name);
            continue;
        }
        found.extraCopies += found.copies.value(clip->name) - 1;
        if (!ledgers.contains(clip->day))
            ledgers.insert(clip->day, ledgerLines(home + u"/log/live_"_s + dayName(clip->day) + u".log"_s));
        if (!ledgers.value(clip->day).contains(clip->name + u"=1"_s))
            found.unledgered.append(dayName(clip->day) + u'/' + clip->name);
    }

    // Purged: only days past the kept days, and by the end every such day.
    for (const QDate& day : seen.dayFolders) {
        const bool purged = seen.purgedAt.contains(day);
        if (purged && day.daysTo(seen.purgedAt.value(day).date()) < kKeptDays)
            found.purgedTooSoon.append(dayName(day) + u" at "_s +
                                       seen.purgedAt.value(day).toString(Qt::ISODate));
        if (!purged && day.daysTo(seen.ended.date()) >= kKeptDays)
            found.keptTooLong.append(dayName(day));
    }

    QStringDecoder utf8(QStringDecoder::Utf8);
    found.logLines = QString(utf8.decode(readBytes(home + u"/log/cctv_upload.log"_s)))
                         .split(u"\r\n"_s, Qt::SkipEmptyParts);
    static const QRegularExpression number(u"\\d+"_s);
    for (const QString& line : std::as_const(found.logLines)) {
        if (std::any_of(expected.cbegin(), expected.cend(),
                        [&](const Clip* clip) { return line.contains(clip->name); }))
            found.clipLines.append(line);
        // Kinds by the message's first words, before its " : ", with counts as N.
        ++found.logKinds[line.mid(22).section(u" : "_s, 0, 0).replace(number, u"N"_s)];
    }
    // A failing pass is logged when its reason changes or an hour has passed, and every pass warns
    // while the oldest kept day holds unsent clips: at most two lines a pass through each outage,
    // one a pass in the hour after each midnight, a few for each start. A line per clip per pass
    // would pass that within the first outage.
    int passesInOutages = 0;
    for (const Outage& outage : plan.outages)
        passesInOutages += int(outage.from.secsTo(outage.to) / 180) + 1;
    found.logBound = 10 + 2 * seen.starts + 2 * passesInOutages + 20 * int(plan.start.daysTo(seen.ended));
    return found;
}

template <typename Map, typename Text> QString joined(const Map& map, Text text) {
    QStringList texts;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        texts.append(text(it.key(), it.value()));
    return texts.join(u", "_s);
}

QString summary(const Plan& plan, const QMap<QString, Clip>& earlier, int expired, const Observed& seen,
                const SoakStorage& storage, const Findings& found) {
    int held = 0, idle = 0, moved = 0, hangul = 0;
    for (const Clip& clip : plan.clips) {
        held += clip.kind == Clip::Kind::Held;
        idle += clip.kind == Clip::Kind::IdleOpen;
        moved += clip.kind == Clip::Kind::MovedIn;
        hangul +=
            std::any_of(clip.name.cbegin(), clip.name.cend(), [](QChar c) { return c.unicode() >= 0xAC00; });
    }
    QStringList outages;
    for (const Outage& outage : plan.outages)
        outages.append(u"%1 %2 from %3"_s.arg(
            outage.mode == SoakStorage::Mode::Drop ? u"dropped"_s : u"503"_s,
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
               .arg(earlier.size())
               .arg(expired) +
           u"uploads: %1 stored (%2 clips, %3 extra copies), %4 answered 503, %5 dropped; shortest wait "
           u"after "
           u"a last write %6\n"_s.arg(storage.stored().size())
               .arg(found.copies.size())
               .arg(found.extraCopies)
               .arg(storage.answered503())
               .arg(storage.dropped())
               .arg(duration(wait)) +
           u"kills: %1 (%2 right after a stored upload), %3 starts; midnights: %4\n"_s.arg(seen.kills)
               .arg(seen.killsAfterStoredUpload)
               .arg(seen.starts)
               .arg(plan.start.daysTo(seen.ended)) +
           u"outages: %1\n"_s.arg(outages.join(u", "_s)) +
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
    void clipsGoOutOnceSettledThroughOutagesKillsAndMidnights() {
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
        QVERIFY(writeBytes(home + u"/CCTV_Config.ini"_s, "[CCTV]\nsave_dir=" + root.toUtf8() +
                                                             "\ndel_day=" + QByteArray::number(kKeptDays) +
                                                             "\nauto_start=1\n"));
        const TestCertificate certificate("IP:127.0.0.1", hours / 24 + 3);
        QVERIFY(certificate.isValid());
        QFile::remove(QStringLiteral(SOAK_AUTHORITY_FILE));
        QVERIFY(QFile::copy(certificate.authorityPath(), QStringLiteral(SOAK_AUTHORITY_FILE)));

        // Days recorded before the soak: two past the kept days, which the first pass purges
        // unsent, and yesterday, which it catches up.
        Plan plan = makePlan(soakStart(), hours, seed);
        const QDate firstDay = plan.start.date();
        QMap<QString, Clip> earlier;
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
                earlier.insert(clip.name, clip);
            }
        }
        QMap<QString, const Clip*> expected;
        int expired = 0;
        for (const Clip& clip : std::as_const(earlier)) {
            if (firstDay.daysTo(clip.day) > -kKeptDays)
                expected.insert(clip.name, &clip);
            else
                ++expired;
        }

        Soak soak(plan, home, root, beside, certificate, seed);
        QVERIFY2(soak.obstacle().isEmpty(), qPrintable(soak.obstacle()));
        const Observed seen = soak.run();
        for (const Clip& clip : std::as_const(plan.clips))
            expected.insert(clip.name, &clip);
        const Findings found = examine(expected, soak.storage().stored(), plan, seen, home);
        std::printf("%s(seed %u, work folder %s)\n",
                    summary(plan, earlier, expired, seen, soak.storage(), found).toUtf8().constData(), seed,
                    qPrintable(work.path()));
        std::fflush(stdout);

        QVERIFY2(seen.unexpectedEnds.isEmpty(), qPrintable(seen.unexpectedEnds.join(u'\n')));
        QVERIFY2(seen.recorderFailures.isEmpty(), qPrintable(seen.recorderFailures.join(u'\n')));
        QCOMPARE(seen.recorderOpenFiles, 0);
        QVERIFY2(soak.storage().malformed().isEmpty(), qPrintable(soak.storage().malformed().join(u'\n')));
        QVERIFY2(seen.kills >= plan.kills.size(), "a planned kill did not happen");
        QVERIFY2(found.missing.isEmpty(), qPrintable(u"not on the server: "_s + found.missing.join(u", "_s)));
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
