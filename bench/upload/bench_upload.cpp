// Uploads one large file, in turns with uploadFile and with the curl command-line tool, twice over:
// to the reference storage server on loopback, which writes every byte to disk, and to a sink on
// loopback that throws the bytes away, where the client is all there is to measure. Prints the
// throughput and processor time of both peers, the peak memory an upload adds and the processor
// time a pacing wait takes, each against its goal.
//
//   bench_upload [--size-mib N] [--runs N] [--sink-runs N]

#include "common/cancel_flag.h"
#include "discarding_sink.h"
#include "http/http_client.h"
#include "upload/upload_file.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace upload;

namespace {

constexpr qint64 kMiB = 1024 * 1024;
// Length of the pacing wait being measured; the printed label "3000 ms" has to be changed along
// with it.
constexpr int kPacingMs = 3000;
// Floor for curl's best time divided by uploadFile's best; 0.9 lets uploadFile take up to about
// 1/0.9, or 1.11, times as long as curl.
constexpr double kThroughputGoal = 0.9;
constexpr double kSinkThroughputGoal = 0.95;
// Ceiling for both processor-per-GiB ratios against the sink: uploadFile may use no more than
// curl, or than curl plus sha256sum.
constexpr double kSinkProcessorGoal = 1.0;
constexpr double kGiB = 1024.0 * 1024 * 1024;
// Ceiling, in MiB, on how far the peak resident size may rise during one uploadFile call.
constexpr double kMemoryGoalMiB = 16;
constexpr double kProcessorGoalPercent = 1;
// The server's first start makes an RSA key, and the machine may be busy.
constexpr int kServerStartMs = 60000;
// How long the storage server gets to exit after SIGTERM before it is killed.
constexpr int kServerStopMs = 10000;
// Figure rows: the name left-aligned in 42 columns, then value and goal right-aligned in 12 each,
// then PASS or MISS.
constexpr char kFigureRow[] = "  %-42s %12s %12s  %s\n";

// Sizes in bytes, already multiplied out from MiB, and the number of uploads per peer for each of
// the two servers.
struct Options {
    qint64 sizeBytes = 0;
    int runs = 0;
    int sinkRuns = 0;
};

// Defaults are 1024 MiB, 3 runs and 5 sink runs; a value that is not a positive whole number
// prints the message, then showHelp(1) prints the help and ends the process with code 1, so the
// return below only sees valid values.
Options parseOptions(const QCoreApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Upload throughput, memory and pacing figures"));
    parser.addHelpOption();
    const QCommandLineOption sizeOption(QStringLiteral("size-mib"), QStringLiteral("Test file size in MiB."),
                                        QStringLiteral("N"), QStringLiteral("1024"));
    const QCommandLineOption runsOption(QStringLiteral("runs"),
                                        QStringLiteral("Uploads per peer to the storage server."),
                                        QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption sinkRunsOption(QStringLiteral("sink-runs"),
                                            QStringLiteral("Uploads per peer to the discarding sink."),
                                            QStringLiteral("N"), QStringLiteral("5"));
    parser.addOptions({sizeOption, runsOption, sinkRunsOption});
    parser.process(app);
    bool sizeOk = false;
    bool runsOk = false;
    bool sinkRunsOk = false;
    const qint64 sizeMiB = parser.value(sizeOption).toLongLong(&sizeOk);
    const int runs = parser.value(runsOption).toInt(&runsOk);
    const int sinkRuns = parser.value(sinkRunsOption).toInt(&sinkRunsOk);
    if (!sizeOk || sizeMiB <= 0 || !runsOk || runs <= 0 || !sinkRunsOk || sinkRuns <= 0) {
        std::fprintf(stderr, "--size-mib, --runs and --sink-runs take a positive whole number\n");
        parser.showHelp(1);
    }
    // For example, --size-mib 2 gives 2 × 1048576 = 2097152 bytes.
    return {sizeMiB * kMiB, runs, sinkRuns};
}

// Real bytes in a non-uniform pattern, synced so that the write-back does not overlap the timed
// uploads.
bool writeTestFile(const QString& path, qint64 size) {
    // One MiB is filled once with a 32-bit xorshift generator (shifts 13, 17 and 5) from a fixed
    // seed and written over and over, so every run writes the same bytes.
    QByteArray block(kMiB, Qt::Uninitialized);
    quint32 state = 0x9e3779b9u;
    for (char& byte : block) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = char(state);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Whole blocks until less than one block is left, then just the rest; a 3 MiB file is three
    // full writes, and a size off a MiB boundary would end with a shorter one.
    for (qint64 left = size; left > 0; left -= block.size()) {
        const qint64 count = std::min<qint64>(left, block.size());
        if (file.write(block.constData(), count) != count)
            return false;
    }
    // flush moves Qt's buffered tail into the descriptor first; without it fsync would leave those
    // bytes to be written back during the timed uploads.
    return file.flush() && ::fsync(file.handle()) == 0;
}

// The built cctv-upload-server on a free loopback port, stopped with this object.
class StorageServer {
public:
    StorageServer() = default;
    StorageServer(const StorageServer&) = delete;
    StorageServer& operator=(const StorageServer&) = delete;
    // A server that never started, or has exited, is left alone; otherwise SIGTERM, up to
    // kServerStopMs to exit, then SIGKILL and an unbounded wait.
    ~StorageServer() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(kServerStopMs)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // The storage port, once the server says it listens.
    std::optional<quint16> start(const QString& storageDir, qint64 maxBodySize) {
        // Merged channels let the listening line be found on either stream and put any error text
        // into the failure message.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // Both ports are given as 0 and the real storage port is read back from the server's
        // output rather than chosen here.
        m_process.start(QStringLiteral(CCTV_UPLOAD_SERVER_PATH),
                        {QStringLiteral("--address-port"), QStringLiteral("0"),
                         QStringLiteral("--storage-port"), QStringLiteral("0"), QStringLiteral("--storage"),
                         storageDir, QStringLiteral("--max-size"), QString::number(maxBodySize)});
        // MultilineOption makes ^ and $ match at each line, so the listening line can be found
        // among other output; group 1 holds the storage port.
        static const QRegularExpression listening(QStringLiteral(R"(^listening address=\d+ storage=(\d+)$)"),
                                                  QRegularExpression::MultilineOption);
        QByteArray output;
        const QDeadlineTimer deadline(kServerStartMs);
        // Output piles up across reads, because the listening line may arrive in pieces, and is
        // matched again after each read; the loop ends when the deadline passes or the process has
        // nothing more to give.
        while (m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            output += m_process.readAll();
            if (const auto match = listening.match(QString::fromUtf8(output)); match.hasMatch())
                return match.captured(1).toUShort();
        }
        std::fprintf(stderr, "the storage server did not start: %s\n", output.constData());
        return std::nullopt;
    }

private:
    QProcess m_process;
};

// Reads a field from the process's own status file, such as "VmRSS:    20480 kB", and returns
// bytes: 20480 × 1024 = 20971520. Returns 0 when the file cannot be opened or the field is absent;
// the colon keeps a field from matching a longer name that begins the same way.
qint64 statusBytes(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// Sets the peak resident size back to the current one, where the kernel allows it.
bool resetPeakResident() {
    // Writing "5" to clear_refs asks the kernel to set the peak resident size (VmHWM) back to the
    // current size; true only when the file opened and the one byte was written.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// Wall time of one uploadFile call, in nanoseconds, and how many bytes its peak resident size rose
// above the baseline.
struct OurUpload {
    qint64 ns = 0;
    qint64 peakGrowth = 0;
};

// Progress goes to a variable, as it would go to the window's bar.
std::optional<OurUpload> uploadWithUploadFile(const QString& path, const QString& baseUrl,
                                              http::HttpClient& client) {
    // Without a reset, the peak so far stands in for the baseline and the growth may read low.
    const qint64 baseline = resetPeakResident() ? statusBytes("VmRSS") : statusBytes("VmHWM");
    qint64 reported = 0;
    QElapsedTimer timer;
    timer.start();
    // Only the call itself is timed; the status file is read after the timer stops, so that
    // reading does not count against the upload.
    const bool sent = uploadFile(QFile::encodeName(path), baseUrl, client, QDateTime::currentDateTime(),
                                 [&reported](qint64 bytes, qint64) { reported = bytes; })
                          .ok();
    const qint64 ns = timer.nsecsElapsed();
    // Growth is measured before the failure check, but a failed upload returns nothing, so it is
    // never used.
    const qint64 peakGrowth = statusBytes("VmHWM") - baseline;
    if (!sent)
        return std::nullopt;
    return OurUpload{ns, peakGrowth};
}

// -s silences progress, -o /dev/null drops the reply body and -w writes just the HTTP status to
// standard output; -F sends the file as a multipart form field. The time includes starting curl,
// and the wait has no timeout. Anything but exit code 0 and a status of exactly "200" counts as
// failure.
std::optional<qint64> uploadWithCurl(const QString& path, const QString& url) {
    QProcess curl;
    QElapsedTimer timer;
    timer.start();
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                QStringLiteral("%{http_code}"), QStringLiteral("-F"),
                QStringLiteral("myfile=@%1;type=video/mp4").arg(path), url});
    const bool finished = curl.waitForFinished(-1);
    const qint64 ns = timer.nsecsElapsed();
    const QByteArray status = curl.readAllStandardOutput();
    if (!finished || curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0 || status != "200") {
        std::fprintf(stderr, "curl: %s, exit code %d, status %s\n", qPrintable(curl.errorString()),
                     curl.exitCode(), status.constData());
        return std::nullopt;
    }
    return ns;
}

struct Timing {
    qint64 bestNs = 0;
    qint64 medianNs = 0;
};

// Sorts its own copy; best is the smallest value and median the one at index size/2, which for 3
// runs is index 1 and for 4 runs index 2, the upper of the middle pair. The list must not be
// empty.
Timing timingOf(QList<qint64> ns) {
    std::sort(ns.begin(), ns.end());
    return {ns.first(), ns.at(ns.size() / 2)};
}

// Same index rule as timingOf, for any sortable value type.
template <typename T> T median(QList<T> values) {
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The test file in a temporary folder, removed with this object together with what the storage
// server stored beside it.
struct TestFile {
    // QTemporaryDir removes the folder and everything in it when destroyed, so the storage
    // server's files go with the test file.
    QTemporaryDir folder;
    QString path;
};

// Returns the path when the file is written, nothing otherwise. stdout is flushed so the message
// appears before the long write even when output is piped.
std::optional<QString> prepareTestFile(TestFile& file, qint64 sizeBytes) {
    if (!file.folder.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder: %s\n", qPrintable(file.folder.errorString()));
        return std::nullopt;
    }
    file.path = file.folder.filePath(QStringLiteral("bench_upload.mp4"));
    std::printf("writing a %lld MiB test file in %s\n", sizeBytes / kMiB, qPrintable(file.folder.path()));
    std::fflush(stdout);
    if (!writeTestFile(file.path, sizeBytes)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.path));
        return std::nullopt;
    }
    return file.path;
}

// peakGrowth is the largest growth seen over all uploadFile runs, not one run's.
struct UploadFigures {
    Timing ours;
    Timing curl;
    qint64 peakGrowth = 0;
};

std::optional<UploadFigures> measureUploads(const Options& options, const TestFile& file) {
    StorageServer server;
    // The limit is one MiB above the file size, so a request body a little larger than the file is
    // still accepted.
    const auto port = server.start(file.folder.filePath(QStringLiteral("storage")), options.sizeBytes + kMiB);
    if (!port)
        return std::nullopt;
    // uploadFile takes just host:port; curl needs the full URL, with scheme and path.
    const QString baseUrl = QStringLiteral("127.0.0.1:%1").arg(*port);
    const QString curlUrl = QStringLiteral("http://%1/dova_upload/").arg(baseUrl);

    http::HttpClient client;
    QList<qint64> ours;
    QList<qint64> curl;
    qint64 peakGrowth = 0;
    // (run + turn) % 2 picks the peer: run 0 goes uploadFile then curl, run 1 curl then
    // uploadFile, and so on.
    for (int run = 0; run < options.runs; ++run) {
        // Alternate who goes first, so that neither always meets the warmer caches.
        for (int turn = 0; turn < 2; ++turn) {
            if ((run + turn) % 2 == 0) {
                const auto upload = uploadWithUploadFile(file.path, baseUrl, client);
                if (!upload) {
                    std::fprintf(stderr, "uploadFile failed in run %d\n", run + 1);
                    // Any single failure discards every figure for this server, not just that run.
                    return std::nullopt;
                }
                ours.append(upload->ns);
                peakGrowth = std::max(peakGrowth, upload->peakGrowth);
            } else {
                const auto ns = uploadWithCurl(file.path, curlUrl);
                if (!ns) {
                    std::fprintf(stderr, "curl failed in run %d\n", run + 1);
                    return std::nullopt;
                }
                curl.append(*ns);
            }
        }
    }
    // Both lists hold options.runs entries, at least one each, so timingOf never sees an empty
    // list.
    return UploadFigures{timingOf(ours), timingOf(curl), peakGrowth};
}

// User and system time of this process (RUSAGE_SELF) or of its children waited for so far.
double usageSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct PeerFigures {
    qint64 medianNs = 0;
    double processorPerGiB = 0; // median over the runs
};

struct SinkFigures {
    PeerFigures ours;
    PeerFigures curl;
    double digestPerGiB = 0; // sha256sum over the same file: what curl needs to give the same proof
};

// The processor time sha256sum takes over the file, in seconds; nothing when it fails.
std::optional<double> digestProcessorSeconds(const QString& path) {
    // The children counters are read around a child that is started and waited for here, so the
    // difference is sha256sum's own user and system time.
    const double before = usageSeconds(RUSAGE_CHILDREN);
    QProcess digest;
    digest.start(QStringLiteral("sha256sum"), {path});
    if (!digest.waitForFinished(-1) || digest.exitCode() != 0)
        return std::nullopt;
    return usageSeconds(RUSAGE_CHILDREN) - before;
}

// Our processor time is this process's own (the sink serves from a child never waited for
// meanwhile); curl's is that of the child just waited for.
std::optional<SinkFigures> measureSinkUploads(const Options& options, const TestFile& file, int sinkPort) {
    // The sink's port stays -1 when the socket, bind, listen, getsockname or fork failed.
    if (sinkPort <= 0) {
        std::fprintf(stderr, "the discarding sink did not start\n");
        return std::nullopt;
    }
    const QString baseUrl = QStringLiteral("127.0.0.1:%1").arg(sinkPort);
    const QString curlUrl = QStringLiteral("http://%1/dova_upload/").arg(baseUrl);
    // Processor times are divided by this; at the default 1024 MiB it is 1.0, so per-GiB seconds
    // equal the raw seconds.
    const double gibibytes = double(options.sizeBytes) / kGiB;

    http::HttpClient client;
    QList<qint64> ourNs;
    QList<qint64> curlNs;
    QList<double> ourProcessor;
    QList<double> curlProcessor;
    QList<double> digestProcessor;
    for (int run = 0; run < options.sinkRuns; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((run + turn) % 2 == 0) {
                // RUSAGE_SELF covers every thread of this process during the call, including any
                // the HTTP client runs.
                const double before = usageSeconds(RUSAGE_SELF);
                const auto upload = uploadWithUploadFile(file.path, baseUrl, client);
                const double used = usageSeconds(RUSAGE_SELF) - before;
                if (!upload) {
                    std::fprintf(stderr, "uploadFile to the sink failed in run %d\n", run + 1);
                    return std::nullopt;
                }
                ourNs.append(upload->ns);
                ourProcessor.append(used / gibibytes);
            } else {
                // curl is waited for inside uploadWithCurl, so its time has landed in the children
                // counters by the second reading.
                const double before = usageSeconds(RUSAGE_CHILDREN);
                const auto ns = uploadWithCurl(file.path, curlUrl);
                const double used = usageSeconds(RUSAGE_CHILDREN) - before;
                if (!ns) {
                    std::fprintf(stderr, "curl to the sink failed in run %d\n", run + 1);
                    return std::nullopt;
                }
                curlNs.append(*ns);
                curlProcessor.append(used / gibibytes);
                // One digest per curl run, so the digest list grows in step with curl's and has
                // sinkRuns entries.
                const std::optional<double> digest = digestProcessorSeconds(file.path);
                if (!digest) {
                    std::fprintf(stderr, "sha256sum failed in run %d\n", run + 1);
                    return std::nullopt;
                }
                digestProcessor.append(*digest / gibibytes);
            }
        }
    }
    // Each list holds sinkRuns entries, at least one, so median never sees an empty list.
    return SinkFigures{{median(ourNs), median(ourProcessor)},
                       {median(curlNs), median(curlProcessor)},
                       median(digestProcessor)};
}

// Processor time across all threads of the process, with nanosecond fields, finer than the
// microseconds getrusage gives.
double processorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A fresh flag is never raised, so waitFor sleeps the full kPacingMs; the result is processor time
// as a percentage of wall time, e.g. 0.006 s over 3.0 s gives 0.2 %.
double pacingWaitProcessorPercent() {
    QElapsedTimer wall;
    const double before = processorSeconds();
    wall.start();
    common::CancelFlag().waitFor(kPacingMs);
    const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    return 100 * (processorSeconds() - before) / wallSeconds;
}

double seconds(qint64 ns) {
    return double(ns) / 1e9;
}

// Throughput comes from the best time: 1024 MiB in 2.0 s prints 512.0 MiB/s.
void printTiming(const char* peer, const Timing& timing, qint64 sizeBytes) {
    std::printf("  %-12s %9.3f s %9.3f s %10.1f MiB/s\n", peer, seconds(timing.bestNs),
                seconds(timing.medianNs), double(sizeBytes) / kMiB / seconds(timing.bestNs));
}

void printFigure(const char* what, const QByteArray& value, const char* goal, bool pass) {
    std::printf(kFigureRow, what, value.constData(), goal, pass ? "PASS" : "MISS");
}

// Unlike printTiming, time and throughput here come from the median.
void printSinkPeer(const char* peer, const PeerFigures& figures, qint64 sizeBytes) {
    std::printf("  %-12s %9.3f s %10.1f MiB/s %12.3f s\n", peer, seconds(figures.medianNs),
                double(sizeBytes) / kMiB / seconds(figures.medianNs), figures.processorPerGiB);
}

} // namespace

int main(int argc, char** argv) {
    // Before QCoreApplication or anything else can start a thread.
    const DiscardingSink sink;
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(app);
    TestFile file;
    // A failed test file skips both upload measurements, but the pacing wait is still measured and
    // the table still printed.
    const bool prepared = prepareTestFile(file, options.sizeBytes).has_value();
    // The storage server is stopped when measureUploads returns, so it is no longer running during
    // the sink runs.
    const auto uploads = prepared ? measureUploads(options, file) : std::nullopt;
    const auto sinkUploads = prepared ? measureSinkUploads(options, file, sink.port()) : std::nullopt;
    const double processorPercent = pacingWaitProcessorPercent();

    std::printf("\nupload of %lld MiB to cctv-upload-server on loopback, %d runs each, in turns\n",
                options.sizeBytes / kMiB, options.runs);
    // Shown in place of any figure whose measurement failed; those rows are always marked MISS.
    const QByteArray unmeasured("n/a");
    double ratio = 0;
    double peakMiB = 0;
    if (uploads) {
        std::printf("  %-12s %11s %11s %16s\n", "peer", "best", "median", "best throughput");
        printTiming("uploadFile", uploads->ours, options.sizeBytes);
        printTiming("curl -F", uploads->curl, options.sizeBytes);
        // Above 1 means uploadFile was faster: curl 2.0 s against uploadFile 2.1 s gives 0.952,
        // which meets 0.90.
        ratio = double(uploads->curl.bestNs) / double(uploads->ours.bestNs);
        peakMiB = double(uploads->peakGrowth) / kMiB;
        std::printf("  ratio curl / uploadFile of the medians: %.3f\n",
                    double(uploads->curl.medianNs) / double(uploads->ours.medianNs));
    }
    std::printf("\nupload of %lld MiB to a discarding sink on loopback, %d runs each, in turns (medians)\n",
                options.sizeBytes / kMiB, options.sinkRuns);
    double sinkRatio = 0;
    double processorRatio = 0;
    double provenProcessorRatio = 0;
    if (sinkUploads) {
        std::printf("  %-12s %11s %16s %14s\n", "peer", "time", "throughput", "processor/GiB");
        printSinkPeer("uploadFile", sinkUploads->ours, options.sizeBytes);
        printSinkPeer("curl -F", sinkUploads->curl, options.sizeBytes);
        // Curl's median time over uploadFile's, which equals uploadFile's throughput over curl's,
        // as the row below is labelled.
        sinkRatio = double(sinkUploads->curl.medianNs) / double(sinkUploads->ours.medianNs);
        std::printf("  %-12s %11s %16s %13.3f s\n", "sha256sum", "", "", sinkUploads->digestPerGiB);
        processorRatio = sinkUploads->ours.processorPerGiB / sinkUploads->curl.processorPerGiB;
        // With uploadFile at 0.8 s/GiB, curl at 0.5 and sha256sum at 0.4, this gives 0.8 / 0.9 =
        // 0.889 and passes, while the plain ratio gives 1.6 and misses.
        provenProcessorRatio = sinkUploads->ours.processorPerGiB /
                               (sinkUploads->curl.processorPerGiB + sinkUploads->digestPerGiB);
    }
    std::printf("\n");
    std::printf(kFigureRow, "figure", "value", "goal", "mark");
    printFigure("throughput ratio curl / uploadFile (best)",
                uploads ? QByteArray::number(ratio, 'f', 3) : unmeasured, ">= 0.90",
                uploads && ratio >= kThroughputGoal);
    printFigure("sink: throughput uploadFile / curl",
                sinkUploads ? QByteArray::number(sinkRatio, 'f', 3) : unmeasured, ">= 0.95",
                sinkUploads && sinkRatio >= kSinkThroughputGoal);
    printFigure("sink: processor/GiB uploadFile / curl",
                sinkUploads ? QByteArray::number(processorRatio, 'f', 3) : unmeasured, "<= 1.00",
                sinkUploads && processorRatio <= kSinkProcessorGoal);
    // uploadFile also hashes what it sends; curl with sha256sum gives the same proof.
    printFigure("sink: processor/GiB uploadFile / curl+sha256sum",
                sinkUploads ? QByteArray::number(provenProcessorRatio, 'f', 3) : unmeasured, "<= 1.00",
                sinkUploads && provenProcessorRatio <= kSinkProcessorGoal);
    printFigure("peak resident growth during uploadFile",
                uploads ? QByteArray::number(peakMiB, 'f', 2) + " MiB" : unmeasured, "<= 16 MiB",
                uploads && peakMiB <= kMemoryGoalMiB);
    // Needs no upload, so this row has a value even when the others read n/a.
    printFigure("processor time in the pacing wait (3000 ms)",
                QByteArray::number(processorPercent, 'f', 3) + " %", "< 1 %",
                processorPercent < kProcessorGoalPercent);
    // Figures, not a test: a miss is read from the table, never from the exit status.
    return 0;
}
