// Internal hooks shared by the parts of corvane. Never installed.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "corvane/fault.h"
#include "corvane/service.h"

namespace corvane {
namespace detail {

// While one is alive, fault points on this thread neither count nor fire:
// the transport's own reads and writes of tuples (encoding, decoding) are
// not occurrences of the caller's.
class QuietFaults {
public:
    QuietFaults();
    ~QuietFaults();
    QuietFaults(const QuietFaults&) = delete;
    QuietFaults& operator=(const QuietFaults&) = delete;
};

// Records the name of a bind for fault::last_bind_name.
void note_bind_name(const char* name) noexcept;


// The network side of the middleware. Without a transport, bind resolves
// in-process services only and endpoints are bookkeeping.
class Transport {
public:
    virtual ~Transport() = default;
    // A proxy for the remote service `class_name`:`service_name` at `addr`,
    // or empty when nothing answers in time.
    virtual AutoRefBase bind(const std::string& class_name, const std::string& service_name,
                             const Address& addr) = 0;
    // Starts listening at `addr` for calls to `manager`'s services; false
    // when it cannot.
    virtual bool listen(ServiceManager& manager, const Address& addr) = 0;
    // Stops listening at `addr` and closes that endpoint's connections.
    virtual void unlisten(const Address& addr) = 0;
};

// The process's transport, or null. Installed once, before first use.
Transport* transport();
void set_transport(Transport* t);

// Orders keys of two texts, and finds them by a pair of views without
// copying the texts (for the lookups made on every call).
struct TextPairLess {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        const int c = std::string_view(a.first).compare(std::string_view(b.first));
        return c != 0 ? c < 0 : std::string_view(a.second) < std::string_view(b.second);
    }
};
using TextPairView = std::pair<std::string_view, std::string_view>;

// Endpoint addresses compare by host text and port.
bool same_endpoint(const Address& a, const Address& b);

}  // namespace detail
}  // namespace corvane
