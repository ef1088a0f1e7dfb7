#pragma once

#include <QString>

#include <array>

namespace http {

// What made a request fail, for the monitoring: a site whose proxy or certificate broke shows as a
// whole fleet of stations failing with the same kind.
// http_status: an answer of 400 or above; redirect: a redirect that would have sent the request on
// without its body (an upload sent to a sign-in page).
enum class FailureKind { Transport, Tls, Proxy, HttpStatus, Redirect };

inline constexpr std::array allFailureKinds{FailureKind::Transport, FailureKind::Tls, FailureKind::Proxy,
                                            FailureKind::HttpStatus, FailureKind::Redirect};

// The kind as the metrics file names it: "transport", "tls", "proxy", "http_status", "redirect".
QString failureKindLabel(FailureKind kind);

} // namespace http
