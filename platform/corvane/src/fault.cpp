// Fault control and occurrence counters.
#include "corvane/fault.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "internal.h"

namespace corvane {

namespace {

constexpr int kOps = static_cast<int>(fault::Op::Publish) + 1;

struct Armed {
    fault::Op op;
    unsigned nth;
    unsigned seen;
    const char* field;  // interned text (Symbol::c_str), or null
    int32_t code;
};

// Per-field counts of reads (table 0) and writes (table 1), keyed by the
// interned text, without a lock: every typed read and write of a tuple
// counts here. A slot is claimed once per field and kept until reset.
// Fields that find no free slot are counted in the locked map instead.
struct FieldCounts {
    static constexpr std::size_t kSlots = 4096;  // a power of two
    static constexpr std::size_t kProbes = 64;
    struct Slot {
        std::atomic<const char*> key{nullptr};
        std::atomic<unsigned long> count{0};
    };
    Slot slots[2][kSlots];

    static std::size_t home(const char* key) {
        const auto h = reinterpret_cast<std::uintptr_t>(key);
        return static_cast<std::size_t>((h >> 4) ^ (h >> 13)) & (kSlots - 1);
    }
    // The slot of `key` in `table`, claimed if need be; null when full.
    Slot* find(int table, const char* key, bool claim) {
        for (std::size_t i = 0, at = home(key); i < kProbes; ++i, at = (at + 1) & (kSlots - 1)) {
            Slot& s = slots[table][at];
            const char* seen = s.key.load(std::memory_order_acquire);
            if (seen == key) return &s;
            if (seen != nullptr) continue;
            if (!claim) return nullptr;
            if (s.key.compare_exchange_strong(seen, key, std::memory_order_acq_rel) || seen == key) return &s;
        }
        return nullptr;
    }
    void clear() {
        for (auto& table : slots)
            for (Slot& s : table) {
                s.count.store(0, std::memory_order_relaxed);
                s.key.store(nullptr, std::memory_order_release);
            }
    }
};

int field_table(fault::Op op) { return op == fault::Op::Read ? 0 : op == fault::Op::Write ? 1 : -1; }

struct FaultState {
    std::atomic<unsigned long> counts[kOps] = {};
    std::atomic<bool> any_armed{false};
    FieldCounts fields;
    std::mutex lock;
    std::vector<Armed> armed;
    // Per-field counts that found no slot in `fields`, keyed by interned text.
    std::map<std::pair<int, const char*>, unsigned long> field_counts;
    bool bound = false;  // a bind since the last reset
    std::string bind_name;
};

// Never destroyed: fault points run from other libraries' static destructors.
FaultState& state() {
    static FaultState* s = new FaultState();
    return *s;
}

}  // namespace

namespace detail {

std::atomic<bool> faults_in_use{false};

namespace {
thread_local int t_quiet = 0;  // live QuietFaults on this thread
}  // namespace

QuietFaults::QuietFaults() { ++t_quiet; }
QuietFaults::~QuietFaults() { --t_quiet; }

int32_t fault_hit(fault::Op op, const char* key) noexcept {
    if (!faults_in_use.load(std::memory_order_relaxed) || t_quiet > 0) return 0;
    FaultState& s = state();
    const int index = static_cast<int>(op);
    if (index < 0 || index >= kOps) return 0;
    s.counts[index].fetch_add(1, std::memory_order_relaxed);
    const int table = field_table(op);
    FieldCounts::Slot* slot = key && table >= 0 ? s.fields.find(table, key, true) : nullptr;
    if (slot) slot->count.fetch_add(1, std::memory_order_relaxed);
    // Nothing armed and nothing left to count: no lock taken.
    if (!s.any_armed.load(std::memory_order_acquire) && (slot || !key)) return 0;
    try {
        std::lock_guard<std::mutex> g(s.lock);
        if (key && !slot) ++s.field_counts[{index, key}];
        if (!s.any_armed.load(std::memory_order_relaxed)) return 0;
        for (auto it = s.armed.begin(); it != s.armed.end(); ++it) {
            if (it->op != op) continue;
            if ((op == fault::Op::Read || op == fault::Op::Write) && it->field && it->field != key) continue;
            if (++it->seen < it->nth) continue;
            const int32_t code = it->code;
            s.armed.erase(it);
            s.any_armed.store(!s.armed.empty());
            return code;
        }
    } catch (...) {
        // Out of memory for a counter: the occurrence goes uncounted.
    }
    return 0;
}

void note_bind_name(const char* name) noexcept {
    if (t_quiet > 0) return;
    FaultState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    try {
        s.bind_name.assign(name ? name : "");
        s.bound = true;
    } catch (...) {
        s.bound = false;  // out of memory: not recorded
    }
}

}  // namespace detail

namespace fault {

void arm(Op op, unsigned nth, const char* field, int32_t code) noexcept {
    FaultState& s = state();
    const char* key = field ? Symbol(field).c_str() : nullptr;
    std::lock_guard<std::mutex> g(s.lock);
    detail::faults_in_use.store(true);
    try {
        s.armed.push_back(Armed{op, nth == 0 ? 1u : nth, 0, key, code});
        s.any_armed.store(true);
    } catch (...) {
        // Out of memory: nothing armed.
    }
}

void reset() noexcept {
    FaultState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    detail::faults_in_use.store(true);
    s.armed.clear();
    s.any_armed.store(false);
    s.field_counts.clear();
    s.fields.clear();
    s.bound = false;
    s.bind_name.clear();
    for (auto& c : s.counts) c.store(0);
}

long last_bind_name(char* buffer, unsigned long size) noexcept {
    FaultState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.bound) return -1;
    if (buffer && size > 0) {
        const std::size_t n = std::min<std::size_t>(s.bind_name.size(), size - 1);
        std::memcpy(buffer, s.bind_name.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<long>(s.bind_name.size());
}

unsigned long count(Op op, const char* field) noexcept {
    FaultState& s = state();
    const int index = static_cast<int>(op);
    if (!field) return s.counts[index].load();
    const char* key = Symbol(field).c_str();
    const int table = field_table(op);
    FieldCounts::Slot* slot = table >= 0 ? s.fields.find(table, key, false) : nullptr;
    unsigned long n = slot ? slot->count.load(std::memory_order_relaxed) : 0;
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.field_counts.find({index, key});
    return n + (it == s.field_counts.end() ? 0 : it->second);
}

unsigned pending() noexcept {
    FaultState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return static_cast<unsigned>(s.armed.size());
}

}  // namespace fault
}  // namespace corvane
