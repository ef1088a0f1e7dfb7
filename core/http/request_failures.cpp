/*
 * Gives each failure kind the lower-case label the metrics file uses; a value outside the enum
 * gets an empty string.
 */
#include "http/request_failures.h"

using namespace Qt::Literals::StringLiterals;

namespace http {

QString failureKindLabel(FailureKind kind) {
    switch (kind) {
    case FailureKind::Transport:
        return u"transport"_s;
    case FailureKind::Tls:
        return u"tls"_s;
    case FailureKind::Proxy:
        return u"proxy"_s;
    case FailureKind::HttpStatus:
        return u"http_status"_s;
    case FailureKind::Redirect:
        return u"redirect"_s;
    }
    return {};
}

} // namespace http
