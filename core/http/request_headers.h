#pragma once

#include <QByteArray>

// Sent with both of the program's requests.
namespace request_headers {
inline const QByteArray accept = "application/json, text/plain; q=0.9, text/html;q=0.8,";
inline const QByteArray acceptCharset = "UTF-8, *;q=0.8";
} // namespace request_headers
