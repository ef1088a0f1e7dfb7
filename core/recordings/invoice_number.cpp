/*
 * Derives a recording's invoice number from its file name and groups its characters for operators
 * to read.
 */
#include "recordings/invoice_number.h"

#include "common/text.h"

namespace recordings {

QString formatInvoiceNumber(const QString& text) {
    if (text.isEmpty())
        return {};
    const QString digits = common::trimText(QString(text).remove(QLatin1Char('-')));
    // Other lengths come back hyphen-free and trimmed but ungrouped: "123-45" gives "12345".
    if (digits.size() != 10 && digits.size() != 12)
        return digits;
    return digits.left(4) + QLatin1Char('-') + digits.mid(4, 4) + QLatin1Char('-') + digits.mid(8);
}

QString invoiceNoOfFile(const QString& fileName) {
    const QString name = common::trimText(fileName);
    const qsizetype underscore = name.indexOf(QLatin1Char('_'));
    return formatInvoiceNumber(underscore > 0 ? name.left(underscore) : QString());
}

} // namespace recordings
