// The tuples both benchmark processes build: a whole measure as a server
// sends it, the three notification messages, and the request that carries
// a message to an observer.
#pragma once

#include <cstddef>
#include <string>

#include <corvane/corvane.h>

namespace bench {

// A measure of `channels` counts, with its detection result and spectrum
// information, as the server's reply field "measure" holds it.
corvane::Tuple measure(std::size_t channels);

// `count` measure summaries, as the server's reply field "measures" holds
// them.
corvane::List<corvane::Tuple> summaries(int count);

// Notification messages: "ZEL_SPECTRUM" with `channels` counts,
// "ZEL_STATUS" and "ZEL_DETECTION".
corvane::Tuple spectrum_message(std::size_t channels);
corvane::Tuple status_message();
corvane::Tuple detection_message();
// The message of `kind` ("spectrum", "status" or "detection").
corvane::Tuple message(const std::string& kind, std::size_t channels);

// The do-nothing service that the same messages are pushed to.
constexpr const char* kSinkClass = "bench.NullObserver";
constexpr const char* kSinkMethod = "bench.NullObserver.onMessage";
constexpr const char* kSinkName = "sink";
constexpr const char* kObserverClass = "com.sarvel.zel.NotificationObserver";
constexpr const char* kObserverMethod = "com.sarvel.zel.NotificationObserver.onMessage";

// The remote server's control service: "bench.Control.push" pushes
// messages (see remote_server.cpp).
constexpr const char* kControlClass = "bench.Control";
constexpr const char* kControlName = "control";
constexpr const char* kPushMethod = "bench.Control.push";

}  // namespace bench
