/*
 * Converts listed clips into upload rows and applies each upload outcome to its row. rowsFor gives
 * every row the same day text, turns the ledger mark into a message and builds the proof tip from
 * the send time and hash. showOutcome sets the flag and message according to the outcome's kind.
 */
#include "upload_list_presenter.h"

#include "row_texts.h"

#include "common/date_texts.h"
#include "upload/upload_texts.h"

namespace upload_list_presenter {

namespace {

QString ledgerMessage(recordings::ListedClip::LedgerMark mark) {
    using Mark = recordings::ListedClip::LedgerMark;
    switch (mark) {
    case Mark::NotSent:
        return row_texts::notYetUploaded;
    case Mark::Sent:
        return row_texts::uploaded;
    case Mark::Missing:
        return row_texts::fileMissing;
    case Mark::None:
        break;
    }
    return {};
}

} // namespace

QList<UploadRow> rowsFor(const QDate& day, const recordings::ListedClips& clips) {
    QList<UploadRow> rows;
    rows.reserve(clips.size());
    const QString date = common::dateColumnText(day);
    for (const recordings::ListedClip& clip : clips) {
        // A clip without a hash gets an empty proof, which the model shows as no tool tip.
        const QString proof = clip.sha256.isEmpty()
                                  ? QString()
                                  : row_texts::uploadProof.arg(clip.sentAt.toString(u"yyyy-MM-dd HH:mm:ss"),
                                                               QString::fromLatin1(clip.sha256));
        // The brace order follows UploadRow's fields: date, invoice, shown name, flag, message,
        // stored name, proof.
        rows.append({date, clip.invoiceNo, clip.shownName, clip.sent, ledgerMessage(clip.mark),
                     clip.storedName, proof});
    }
    return rows;
}

void showOutcome(UploadRow& row, const upload::ClipOutcome& outcome) {
    using Kind = upload::ClipOutcome::Kind;
    switch (outcome.kind) {
    case Kind::Sent:
        row.sent = true;
        row.message =
            outcome.reason.isEmpty() ? row_texts::uploaded : upload_texts::damagedClip + outcome.reason;
        break;
    case Kind::Failed:
        // A failure leaves the sent flag as it was and changes only the message.
        row.message = row_texts::sendFailed + outcome.reason;
        break;
    case Kind::NotSettled:
        row.message = row_texts::stillRecording;
        break;
    }
}

} // namespace upload_list_presenter
