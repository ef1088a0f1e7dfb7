#pragma once

#include "platform/platform.h"
#include "upload/upload_pass.h"

#include <QHash>

#include <functional>
#include <optional>

namespace upload {

// Files a work pass may send for days other than the working day: as many as fit in one tick
// interval at the pacing, and at least one, so today's new clips wait about one more tick
// at most and catching up never stalls.
int catchUpFilesPerPass(const common::Timings& timings);

// The days a catch-up found with every entry of their folder named as sent in their ledger, and the
// stamps folder and ledger had then. While neither changes, nothing there is to send, so later
// passes do not list the day again: a year of days kept costs a look at two stamps a day.
class SentDays {
public:
    struct Stamps {
        std::optional<platform::FileStamp> folder;
        std::optional<platform::FileStamp> ledger;
        bool operator==(const Stamps&) const = default;
    };
    static Stamps stampsOf(const QString& folder, const QString& ledger);

    bool stillSent(const QDate& day, const Stamps& now) const;
    void remember(const QDate& day, const Stamps& then) { m_days.insert(day, then); }
    void forget(const QDate& day) { m_days.remove(day); }

private:
    QHash<QDate, Stamps> m_days;
};

// After the working day's clips: sends the settled clips of the other days, up to today, that
// their own day's ledger does not name: first the days the purge keeps, then the days past
// retention that still hold clips the server never got, each oldest day first. Each success goes to
// that day's ledger at once. A day whose folder or ledger cannot be read is logged and skipped;
// Stop ends the sending after the file in flight, and every day is still counted in the report.
void catchUp(const UploadPassContext& pass, const std::function<bool()>& workStopped, SentDays& sentDays);

} // namespace upload
