/*
 * Builds the metrics file's text in memory: exposition() feeds every figure to a MetricsText in
 * one fixed order, and MetricsText writes for each metric a HELP line, a TYPE line and its sample
 * lines, escaping label values. Figures that are unknown or never happened are left out whole,
 * without HELP or TYPE, while flags are always written as 0 or 1.
 */
#include "metrics/exposition.h"

#include "common/date_texts.h"

#include <QList>
#include <QPair>

namespace metrics {

namespace {

using Labels = QList<QPair<QByteArray, QString>>;

// A label value within its double quotes: backslash, double quote and line feed are escaped.
QByteArray labelValue(const QString& text) {
    QByteArray value;
    // Goes byte by byte over the UTF-8 form; bytes of multibyte characters are all 0x80 or above,
    // so they never match the three escaped characters and pass through unchanged. Example: the
    // text a"b becomes a\"b.
    for (const char c : text.toUtf8()) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '"')
            value += "\\\"";
        else if (c == '\n')
            value += "\\n";
        else
            value += c;
    }
    return value;
}

// The file's text, one metric after another, each with its HELP and TYPE lines.
class MetricsText {
public:
    void add(const char* name, const char* type, const char* help, qint64 value, const Labels& labels = {}) {
        // HELP and TYPE come before the sample, so each call of add makes one complete metric.
        describe(name, type, help);
        sample(name, value, labels);
    }
    // One metric with a sample for each value of one label; none without samples.
    void counterByLabel(const char* name, const char* help, const QByteArray& label,
                        const QList<QPair<QString, qint64>>& samples) {
        // No samples means no HELP and TYPE lines either, so the metric is absent rather than
        // described without values.
        if (samples.isEmpty())
            return;
        describe(name, "counter", help);
        // Example: label kind with the sample (tls, 3) gives the line
        // cctv_upload_request_failures_total{kind="tls"} 3.
        for (const auto& [text, value] : samples)
            sample(name, value, {{label, text}});
    }
    void gauge(const char* name, const char* help, std::optional<qint64> value) {
        // A present value is written even when zero; only an empty optional leaves the metric out.
        // The clip counts arrive as optional<int> and widen to qint64 here.
        if (value)
            add(name, "gauge", help, *value);
    }
    void counter(const char* name, const char* help, qint64 value) { add(name, "counter", help, value); }
    // A moment as Unix time in whole seconds; none when it has not happened.
    void time(const char* name, const char* help, const QDateTime& at) {
        // A valid moment is written as whole seconds since the Unix epoch, its milliseconds
        // dropped.
        if (at.isValid())
            add(name, "gauge", help, at.toSecsSinceEpoch());
    }

    const QByteArray& text() const { return m_text; }

private:
    void describe(const char* name, const char* type, const char* help) {
        // The help text goes into the file as given, so it has to stay on one line.
        m_text += QByteArray("# HELP ") + name + ' ' + help + '\n';
        m_text += QByteArray("# TYPE ") + name + ' ' + type + '\n';
    }
    void sample(const char* name, qint64 value, const Labels& labels) {
        m_text += name;
        // Without labels the sample is the bare name; with them the pairs are joined by commas
        // inside braces, in the order given.
        if (!labels.isEmpty()) {
            QList<QByteArray> pairs;
            for (const auto& [label, text] : labels)
                pairs.append(label + "=\"" + labelValue(text) + '"');
            m_text += '{' + pairs.join(',') + '}';
        }
        // Values are written as decimal integers, after a single space that separates them from
        // the name and labels.
        m_text += ' ' + QByteArray::number(value) + '\n';
    }

    QByteArray m_text;
};

} // namespace

QByteArray exposition(const Figures& figures, const WriteMoment& moment) {
    MetricsText text;
    // A plain int converts to an optional that is never empty, so these flag gauges always appear.
    text.gauge("cctv_upload_working", "1 while work runs, else 0.", figures.working ? 1 : 0);
    text.gauge("cctv_upload_closed",
               "1 once the program was closed on purpose; the file then stays as it was left.",
               figures.closed ? 1 : 0);
    // Uptime comes from the write moment, not the figures, so it changes on every write even when
    // no figure does.
    text.gauge("cctv_upload_uptime_seconds",
               "Seconds the program has run, on the monotonic clock; the file is rewritten at least "
               "once a minute while it runs.",
               moment.uptimeSeconds);
    text.gauge("cctv_upload_clock_in_doubt",
               "1 while the wall clock is in doubt (it stepped, or stands before a day already worked); "
               "nothing is deleted by age then.",
               figures.clockInDoubt ? 1 : 0);
    text.counter("cctv_upload_uploads_total", "Clips uploaded successfully since the program started.",
                 figures.uploads);
    text.counter("cctv_upload_upload_failures_total",
                 "Upload attempts that failed since the program started.", figures.uploadFailures);
    text.counterByLabel(
        "cctv_upload_request_failures_total",
        "Requests (address service and uploads) that failed since the program started, by "
        "what failed: transport, tls, proxy (the proxy unreachable, its sign-in or tunnel "
        "refused, its configuration script failing), http_status (an answer of 400 or above) or "
        "redirect (an upload sent on without its file, to a sign-in page).",
        "kind", figures.requestFailures);
    text.counter("cctv_upload_bytes_total",
                 "Bytes of clip files uploaded successfully since the program started.",
                 figures.bytesUploaded);
    text.counter("cctv_upload_clips_deleted_for_room_total",
                 "Settled clips deleted to keep the free-space floor since the program started.",
                 figures.clipsDeletedForRoom);
    text.counter("cctv_upload_unsent_clips_deleted_for_room_total",
                 "Of the clips deleted for room, those the server never got (past retention only).",
                 figures.unsentClipsDeletedForRoom);
    text.counter("cctv_upload_bytes_deleted_for_room_total",
                 "Bytes of the clips deleted to keep the free-space floor since the program started.",
                 figures.bytesDeletedForRoom);
    text.gauge("cctv_upload_out_of_room",
               "1 while the recordings volume is under its free-space floor with nothing more that may "
               "be deleted.",
               figures.outOfRoom ? 1 : 0);
    text.gauge(
        "cctv_upload_clips_pending",
        "Settled clips without a ledger line, working day and catch-up days, as of the last work pass.",
        figures.clipsPending);
    text.gauge("cctv_upload_clips_at_risk", "Clips pending that the next day's purge will delete.",
               figures.clipsAtRisk);
    text.gauge("cctv_upload_clips_kept_past_retention",
               "Clips not sent on days past retention, kept until the server has them, as of the last "
               "work pass.",
               figures.clipsKeptPastRetention);
    text.time("cctv_upload_oldest_unsent_clip_timestamp_seconds",
              "Unix time of the last write of the oldest clip not yet sent, as of the last work pass.",
              figures.oldestUnsentLastWrite);
    // The age is written only when an oldest unsent clip exists; it runs from that clip's last
    // write to the write moment's clock, so it is negative if that clock stands before the write.
    if (figures.oldestUnsentLastWrite.isValid())
        text.gauge("cctv_upload_oldest_unsent_clip_age_seconds",
                   "Seconds since the last write of the oldest clip not yet sent, by the station's clock "
                   "when the file was written.",
                   figures.oldestUnsentLastWrite.secsTo(moment.now));
    text.time("cctv_upload_last_success_timestamp_seconds", "Unix time of the last successful upload.",
              figures.lastSuccess);
    text.time("cctv_upload_last_failure_timestamp_seconds", "Unix time of the last failed upload.",
              figures.lastFailure);
    text.time("cctv_upload_last_pass_timestamp_seconds", "Unix time at which the last work pass ended.",
              figures.lastWorkPassEnd);
    text.time("cctv_upload_start_time_seconds", "Unix time at which the program started.", figures.startedAt);
    // The day's yyyymmdd key text is turned into a number for the gauge.
    text.gauge("cctv_upload_working_day", "The day work runs on, as the number yyyymmdd of its day folder.",
               common::dayKey(figures.workingDay).toLongLong());
    // The version travels as a label on a constant value of 1, escaped like every label value.
    text.add("cctv_upload_info", "gauge", "The program's version, as a label.", 1,
             {{"version", figures.version}});
    return text.text();
}

} // namespace metrics
