// Tuples the library keeps from one operation to the next: the remote
// call's request and reply, and the answer read into the caller's record.
// The middleware refills a tuple it has filled before in the storage it
// already holds, so an operation that answers in the same shape as the last
// allocates nothing for its tuples. Each is leased to one call at a time; a
// call made while it is leased (from within an in-process operation, or
// from a second thread) gets a fresh one of its own.
#pragma once

#include <atomic>

#include "middleware/middleware.h"

namespace zel_dotnet {
namespace core {

struct CallTuples {
    mw::Tuple request;
    mw::Tuple reply;
};

struct KeptTuples {
    CallTuples call;
    std::atomic<bool> calling{false};

    mw::Tuple answer;  // a record's tuple
    std::atomic<bool> answering{false};

    mw::List<mw::Tuple> answers;  // a list of records' tuples
    std::atomic<bool> answering_list{false};
};

// The kept value while this lease holds it, else one of the lease's own.
template <class T>
class Lease {
public:
    Lease(T& kept, std::atomic<bool>& busy)
        : busy_(busy.exchange(true, std::memory_order_acquire) ? nullptr : &busy), value_(busy_ ? kept : own_) {}
    ~Lease() {
        if (busy_) busy_->store(false, std::memory_order_release);
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    T& get() noexcept { return value_; }

private:
    std::atomic<bool>* busy_;  // null: the kept value was in use
    T own_;
    T& value_;
};

// A kept tuple made as a new one of that class would be: no fields (what
// they held stays as storage) and the class name.
inline void empty_kept(mw::Tuple& t, const mw::Symbol& class_name) {
    t.clear();
    t.set_class_name(class_name);
}

}  // namespace core
}  // namespace zel_dotnet
