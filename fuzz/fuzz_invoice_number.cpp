// Invoice numbers from arbitrary text and file names. The input is a mode byte (see fuzz::textOf)
// and the text; a NUL in it splits a file name from a suffix appended after a second "_".
#include "fuzz_support.h"

#include "common/text.h"
#include "recordings/invoice_number.h"

using namespace common;
using namespace recordings;

using fuzz::require;

namespace {

bool isGrouped(const QString& formatted) {
    return (formatted.size() == 12 || formatted.size() == 14) && formatted.at(4) == u'-' &&
           formatted.at(9) == u'-';
}

void checkFormat(const QString& text) {
    const QString formatted = formatInvoiceNumber(text);
    require(formatInvoiceNumber(formatted) == formatted, "formatting is idempotent");
    require(formatted.size() <= text.size() + 2, "formatting adds at most two characters");

    // Every hyphen of the input goes; the only hyphens left are the two that group a ten- or
    // twelve-character number.
    const QString kept = trimText(QString(text).remove(u'-'));
    const qsizetype hyphens = formatted.count(u'-');
    require(hyphens == 0 || (hyphens == 2 && isGrouped(formatted)), "no hyphen kept from the input");
    require(QString(formatted).remove(u'-') == kept, "the input's characters stay, in order, trimmed");
    require((hyphens == 2) == (kept.size() == 10 || kept.size() == 12),
            "exactly ten and twelve characters are grouped");
}

void checkFileName(const QString& fileName, const QString& suffix) {
    const QString invoiceNo = invoiceNoOfFile(fileName);
    require(!invoiceNo.contains(u'_'), "the invoice number ends before the first underscore");
    require(formatInvoiceNumber(invoiceNo) == invoiceNo, "the invoice number comes formatted");

    const QString trimmed = trimText(fileName);
    if (trimmed.indexOf(u'_') <= 0) {
        require(invoiceNo.isEmpty(), "no invoice number without a leading part before an underscore");
        return;
    }
    require(QString(trimmed).remove(u'-').contains(QString(invoiceNo).remove(u'-')),
            "the invoice number comes from the file name");
    require(invoiceNoOfFile(fileName + u'_' + suffix) == invoiceNo,
            "what follows the first underscore does not matter");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzz::textOf(fuzz::bytesOf(data, size));
    checkFormat(text);

    const qsizetype split = text.indexOf(QChar(0));
    checkFileName(split < 0 ? text : text.left(split), split < 0 ? QString() : text.mid(split + 1));
    return 0;
}
