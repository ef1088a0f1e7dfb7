#pragma once

#include <QString>

namespace recordings {

// The invoice number as operators read it: hyphens dropped, then ten- and twelve-character
// numbers grouped four, four and the rest ("1234-5678-90", "1234-5678-9012").
QString formatInvoiceNumber(const QString& text);

// The invoice number of a recording: the part of its trimmed file name before the first "_",
// formatted; empty when the name has no "_" or begins with one.
QString invoiceNoOfFile(const QString& fileName);

} // namespace recordings
