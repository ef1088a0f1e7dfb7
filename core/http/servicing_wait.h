#pragma once

#include "common/result.h"
#include "http/http_client.h"

#include <atomic>

namespace http {

class Transfer;

// Runs the transfer on a worker thread while this thread keeps servicing its events; progress, if
// given, is called on this thread as the body goes out. Sets abort when the event loop ends first.
common::Result<void> runServicingEvents(Transfer& transfer, std::atomic<bool>& abort,
                                        const ProgressFunction& progress);

} // namespace http
