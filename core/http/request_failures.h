#pragma once

#include <QString>

#include <array>

namespace http {

// What made a request fail, for the monitoring: a site whose proxy or certificate broke shows as a
// whole fleet of stations failing with the same kind.
enum class FailureKind { Transport, Tls, Proxy, HttpStatus }; // http_status: an answer of 400 or above

inline constexpr std::array allFailureKinds{FailureKind::Transport, FailureKind::Tls, FailureKind::Proxy,
                                            FailureKind::HttpStatus};

// The kind as the metrics file names it: "transport", "tls", "proxy", "http_status".
QString failureKindLabel(FailureKind kind);

} // namespace http
