// Value types carried by corvane tuples: symbols, strings, durations, dates,
// lists and arrays.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <sys/time.h>  // struct timeval

#include "corvane/detail/hooks.h"
#include "corvane/export.h"

namespace corvane {

namespace detail {

// A name received from a peer that is not interned (the process had not
// interned it, and the names received had reached their bound): held by
// the symbols that use it (counted references) and freed with the last,
// so that the names peers send cannot grow the interned table without end.
struct ReceivedName {
    std::string text;
    std::atomic<long> refs{1};
};

// Names received are interned while fewer than this many have been (each
// of at most kLongestNameFromWire bytes): the table grows by a bounded
// amount, however many new names peers send.
constexpr std::size_t kMaxNamesFromWire = 4096;
constexpr std::size_t kLongestNameFromWire = 128;

// The interned copy of a text: the one there is, or a new one while the
// bound above allows; else a new ReceivedName (one reference) as a pointer
// with its lowest bit set; 0 when out of memory.
CORVANE_API std::uintptr_t received_name(const char* text, std::size_t length) noexcept;
// Frees a ReceivedName whose last reference is gone.
CORVANE_API void free_received_name(ReceivedName* name) noexcept;

}  // namespace detail

// A name (field name or class name). Symbols made from texts are interned:
// symbols made from equal texts are one pointer, and comparison is a
// pointer comparison. The interned text lives until the process ends, so a
// Symbol may be kept in static storage and destroyed in any order. A null
// text gives the empty symbol.
//
// Names decoded from the wire (Symbol::received) are added to the table
// only up to a bound (detail::kMaxNamesFromWire); past it, a name the
// process has not interned is held by its symbol with a counted reference,
// and compares with other symbols by text.
class Symbol {
public:
    Symbol() noexcept : text_(empty_text()) {}
    Symbol(const char* text)  // NOLINT: implicit on purpose
        : text_(detail::intern(text, text ? std::strlen(text) : 0)) {}
    Symbol(const std::string& text) : text_(detail::intern(text.data(), text.size())) {}  // NOLINT
    Symbol(const char* text, std::size_t length) : text_(detail::intern(text, text ? length : 0)) {}
    Symbol(const Symbol& o) noexcept : text_(o.text_) { retain(); }
    Symbol& operator=(const Symbol& o) noexcept {
        if (text_ != o.text_) {
            o.retain();
            release();
            text_ = o.text_;
        }
        return *this;
    }
    ~Symbol() { release(); }

    // A name read from a peer: the interned symbol when the process has
    // one of that text or may still add it, else one that holds the text
    // itself.
    static Symbol received(const char* text, std::size_t length) {
        Symbol s;
        if (!text || length == 0) return s;
        const std::uintptr_t r = detail::received_name(text, length);
        if (r == 0) throw std::bad_alloc();
        s.text_ = reinterpret_cast<const std::string*>(r);
        return s;
    }

    const char* c_str() const noexcept { return str().c_str(); }
    const std::string& str() const noexcept { return held() ? held()->text : *text_; }
    bool empty() const noexcept { return str().empty(); }
    // Interned (not held): true for every symbol not made by received().
    bool interned() const noexcept { return held() == nullptr; }
    // A number that stands for an interned symbol (the same for equal
    // ones), for hashing; a held one's says nothing about its text.
    std::uintptr_t identity() const noexcept { return reinterpret_cast<std::uintptr_t>(text_); }
    // One compare of addresses for two interned symbols (the usual case,
    // kept small enough to inline); texts only when one is held.
    bool operator==(const Symbol& o) const noexcept {
        if (text_ == o.text_) return true;
        const std::uintptr_t bits = reinterpret_cast<std::uintptr_t>(text_) | reinterpret_cast<std::uintptr_t>(o.text_);
        return (bits & 1u) != 0 && same_text(o);
    }
    bool operator!=(const Symbol& o) const noexcept { return !(*this == o); }

private:
    // The empty name's interned text, asked for once in each module: empty
    // symbols are made for every new field and every reused tuple.
    static const std::string* empty_text() noexcept {
        static const std::string* const text = detail::intern(nullptr, 0);
        return text;
    }
    bool same_text(const Symbol& o) const noexcept { return str() == o.str(); }
    detail::ReceivedName* held() const noexcept {
        const auto bits = reinterpret_cast<std::uintptr_t>(text_);
        return (bits & 1u) ? reinterpret_cast<detail::ReceivedName*>(bits & ~std::uintptr_t(1)) : nullptr;
    }
    void retain() const noexcept {
        if (detail::ReceivedName* n = held()) n->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept {
        if (detail::ReceivedName* n = held())
            if (n->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) detail::free_received_name(n);
    }

    // An interned text, or (lowest bit set) a ReceivedName.
    const std::string* text_;
};

// A byte string. A null text gives the empty string.
class AString {
public:
    enum : std::size_t { npos = static_cast<std::size_t>(-1) };

    AString() = default;
    AString(const char* text) {  // NOLINT
        if (text) s_.assign(text);
    }
    AString(const char* text, std::size_t length) {
        if (text) s_.assign(text, length);
    }
    AString(std::string text) : s_(std::move(text)) {}  // NOLINT

    // Replaces the text, in the storage already held where it fits.
    void assign(const char* text, std::size_t length) {
        if (text) s_.assign(text, length);
        else s_.clear();
    }

    AString& operator+=(const char* text) {
        if (text) s_.append(text);
        return *this;
    }
    AString& operator+=(const AString& other) {
        s_.append(other.s_);
        return *this;
    }

    // Position of the first occurrence of `text` at or after `pos`, or npos.
    // A null text is found nowhere.
    std::size_t find(const char* text, std::size_t pos = 0) const {
        if (!text) return npos;
        const std::size_t at = s_.find(text, pos);
        return at == std::string::npos ? std::size_t(npos) : at;
    }
    bool is_empty() const noexcept { return s_.empty(); }
    void clear() noexcept { s_.clear(); }
    std::size_t size() const noexcept { return s_.size(); }
    const char* c_str() const noexcept { return s_.c_str(); }
    const std::string& str() const noexcept { return s_; }

    bool operator==(const char* text) const { return text ? s_ == text : s_.empty(); }  // null: empty
    bool operator==(const AString& o) const noexcept { return s_ == o.s_; }
    bool operator!=(const char* text) const { return !(*this == text); }
    bool operator!=(const AString& o) const noexcept { return s_ != o.s_; }

private:
    std::string s_;
};

inline AString operator+(const char* text, const AString& s) {
    AString r(text);
    r += s;
    return r;
}
inline AString operator+(const AString& s, const char* text) {
    AString r(s);
    r += text;
    return r;
}

// A duration of seconds and microseconds with a flag. The library builds
// durations from caller values with the flag false; reads of absent
// durations default to (0, 0, true). The flag travels with the value.
class TimePeriod {
public:
    TimePeriod() noexcept = default;
    TimePeriod(int64_t seconds, int64_t microseconds, bool flag) noexcept
        : seconds_(seconds), microseconds_(microseconds), flag_(flag) {}

    int64_t seconds() const noexcept { return seconds_; }
    int64_t microseconds() const noexcept { return microseconds_; }
    bool flag() const noexcept { return flag_; }

    // Seconds and microseconds, unchanged (tv_sec is 32 bits on Win32).
    operator timeval() const noexcept {  // NOLINT
        timeval tv{};
        tv.tv_sec = static_cast<decltype(tv.tv_sec)>(seconds_);
        tv.tv_usec = static_cast<decltype(tv.tv_usec)>(microseconds_);
        return tv;
    }

    bool operator==(const TimePeriod& o) const noexcept {
        return seconds_ == o.seconds_ && microseconds_ == o.microseconds_ && flag_ == o.flag_;
    }
    bool operator!=(const TimePeriod& o) const noexcept { return !(*this == o); }

private:
    int64_t seconds_ = 0;
    int64_t microseconds_ = 0;
    bool flag_ = false;
};

// A point in time as a signed 64-bit count of seconds since
// 1970-01-01 00:00:00 UTC, or empty.
class TimeDate {
public:
    TimeDate() noexcept = default;  // empty
    explicit TimeDate(int64_t epoch_seconds) noexcept : seconds_(epoch_seconds), empty_(false) {}

    bool is_empty() const noexcept { return empty_; }
    int64_t epoch_seconds() const noexcept { return empty_ ? 0 : seconds_; }

    // Broken-down local time. An empty date converts as the epoch. Where the
    // platform's local-time conversion cannot represent the date, the civil
    // UTC date is given instead (tm_isdst 0), so the year is never lost.
    operator std::tm() const {  // NOLINT
        std::tm r{};
        detail::local_time(epoch_seconds(), r);
        return r;
    }

    bool operator==(const TimeDate& o) const noexcept {
        return empty_ == o.empty_ && seconds_ == o.seconds_;
    }
    bool operator!=(const TimeDate& o) const noexcept { return !(*this == o); }

private:
    int64_t seconds_ = 0;
    bool empty_ = true;
};

inline void empty_for_reuse(AString& s) noexcept { s.clear(); }

namespace detail {

// The elements of a List or an Array: one counted block, shared by copies
// until one of them is written. A write goes through own() (or fresh()),
// which first gives this holder a block of its own, so that a copy still
// reads as a value.
template <class T>
class SharedElements {
public:
    SharedElements() noexcept = default;
    explicit SharedElements(std::vector<T>&& v) : block_(new Block(std::move(v))) {}
    SharedElements(const SharedElements& o) noexcept : block_(o.block_) { retain(); }
    SharedElements(SharedElements&& o) noexcept : block_(o.block_) { o.block_ = nullptr; }
    SharedElements& operator=(const SharedElements& o) noexcept {
        if (block_ != o.block_) {
            o.retain();
            release();
            block_ = o.block_;
        }
        return *this;
    }
    SharedElements& operator=(SharedElements&& o) noexcept {
        if (this != &o) {
            release();
            block_ = o.block_;
            o.block_ = nullptr;
        }
        return *this;
    }
    ~SharedElements() { release(); }

    // The elements to read; null when there are none.
    const std::vector<T>* get() const noexcept { return block_ ? &block_->items : nullptr; }
    std::size_t size() const noexcept { return block_ ? block_->items.size() : 0; }
    bool same_as(const SharedElements& o) const noexcept { return block_ == o.block_; }
    // Acquire: the other holders' reads of the elements come before this
    // holder's writes once it finds itself alone.
    bool shared() const noexcept { return block_ && block_->refs.load(std::memory_order_acquire) != 1; }
    // The elements, this holder's alone, kept as they were.
    std::vector<T>& own() {
        if (!block_) block_ = new Block(std::vector<T>());
        else if (shared()) {
            Block* mine = new Block(std::vector<T>(block_->items));
            release();
            block_ = mine;
        }
        return block_->items;
    }
    // Storage of this holder's own, for elements about to be replaced.
    std::vector<T>& fresh() {
        if (shared()) release();
        if (!block_) block_ = new Block(std::vector<T>());
        return block_->items;
    }
    // No elements, and no share of anyone's.
    void release() noexcept {
        if (block_ && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
        block_ = nullptr;
    }

private:
    struct Block {
        explicit Block(std::vector<T>&& v) noexcept : items(std::move(v)) {}
        std::atomic<std::size_t> refs{1};
        std::vector<T> items;
    };
    void retain() const noexcept {
        if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
    }

    Block* block_ = nullptr;
};

}  // namespace detail

// An ordered list of values (used with Tuple and AString). Copies share
// the elements until one of them is written, as Array's do: a server that
// answers with a list it holds, and a reader that keeps the list it got,
// copy no element. A pointer, reference or iterator from a non-const
// access is good until the list is next copied or written. Like a tuple's
// fields, the elements a clear() removes from an unshared list are kept,
// and append() hands them out again emptied, with the storage they hold
// (refill() hands them out as they were, to the decoder, which refills a
// list of the same shape without allocating). The kept ones are not part
// of the list's value: a copy starts without them.
template <class T>
class List {
public:
    using value_type = T;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    List() noexcept = default;
    List(std::initializer_list<T> items) : items_(std::vector<T>(items)) {}
    List(const List& o) noexcept : items_(o.items_) {}
    List(List&& o) noexcept = default;
    List& operator=(const List& o) noexcept {
        items_ = o.items_;
        return *this;
    }
    List& operator=(List&& o) noexcept = default;

    void push_back(const T& v) { items_.own().push_back(v); }
    void push_back(T&& v) { items_.own().push_back(std::move(v)); }
    // Appends an empty element and returns it.
    T& append() {
        std::vector<T>& items = items_.own();
        const std::size_t at = items.size();
        if (at < spare_.size()) {
            empty_for_reuse(spare_[at]);
            items.push_back(std::move(spare_[at]));
        } else {
            items.emplace_back();
        }
        return items.back();
    }
    // The elements for a reader that overwrites by position each one it
    // keeps and sizes the list itself (the decoder): this list's own, or
    // those the last clear() kept; none when they are shared with another
    // holder, whose elements stay as they were.
    std::vector<T>& refill() {
        if (items_.shared()) items_.release();
        std::vector<T>& items = items_.own();
        if (items.empty()) items.swap(spare_);
        spare_.clear();
        return items;
    }

    // Moves every element of `other` to the end of this list, in order;
    // `other` is left empty (elements it shares are copied).
    void splice(List& other) {
        if (&other == this || other.empty()) return;
        std::vector<T>& items = items_.own();
        if (other.items_.shared()) {
            const std::vector<T>& theirs = *other.items_.get();
            items.insert(items.end(), theirs.begin(), theirs.end());
            other.items_.release();
            return;
        }
        std::vector<T>& theirs = other.items_.own();
        items.reserve(items.size() + theirs.size());
        for (auto& v : theirs) items.push_back(std::move(v));
        theirs.clear();
    }

    // Makes room for `n` elements, so that appending that many allocates
    // the list's storage once.
    void reserve(std::size_t n) { items_.own().reserve(n); }
    std::size_t size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return size() == 0; }
    // The elements go to the kept ones (those of an earlier clear are
    // freed); a shared list lets go of its share instead.
    void clear() noexcept {
        if (items_.shared()) return items_.release();
        if (size() == 0) return;
        spare_.clear();
        spare_.swap(items_.own());  // its own already: no copy
    }
    T& operator[](std::size_t i) { return items_.own()[i]; }
    const T& operator[](std::size_t i) const { return (*items_.get())[i]; }
    iterator begin() { return items_.get() ? items_.own().begin() : iterator(); }
    iterator end() { return items_.get() ? items_.own().end() : iterator(); }
    const_iterator begin() const noexcept { return items_.get() ? items_.get()->cbegin() : const_iterator(); }
    const_iterator end() const noexcept { return items_.get() ? items_.get()->cend() : const_iterator(); }

    bool operator==(const List& o) const {
        if (items_.same_as(o.items_)) return true;
        return size() == o.size() && std::equal(begin(), end(), o.begin());
    }
    bool operator!=(const List& o) const { return !(*this == o); }

private:
    detail::SharedElements<T> items_;
    std::vector<T> spare_;  // removed by clear(), handed out again by append()
};

// The bytes of a received frame, counted: the arrays decoded from it may
// refer to their elements where they lie (Array::refer_to), and the buffer
// lives while one of them does. Whoever reads frames into it reads into it
// only while it holds it alone (shared() false): a buffer still referred to
// is never written again.
using FrameBytes = detail::SharedElements<std::uint8_t>;

// A fixed-type array of numbers (tuples carry Array<int>). Copies share
// the elements until one of them is written: a write to a shared array
// first takes a copy of its own, so a copy still reads as a value. A
// server that hands out the counts it holds, and a reader that keeps them,
// copy 32 KB of a spectrum no more. A pointer or reference taken from a
// non-const access is good until the array is next copied or written.
//
// An array decoded from a frame may refer to its elements in the frame's
// bytes instead of holding a copy (refer_to): it reads the same, its
// copies refer to them too, and its first write (or non-const access)
// copies them into storage of its own.
template <class T>
class Array {
public:
    using value_type = T;
    using const_iterator = const T*;

    Array() noexcept = default;
    explicit Array(std::vector<T> values) : values_(std::move(values)) {}
    Array(std::initializer_list<T> values) : values_(std::vector<T>(values)) {}
    Array(const Array&) = default;
    Array& operator=(const Array&) = default;
    // A moved-from array is empty: it refers to nothing it no longer holds.
    Array(Array&& o) noexcept
        : values_(std::move(o.values_)), frame_(std::move(o.frame_)), referred_(o.referred_), referred_size_(o.referred_size_) {
        o.referred_ = nullptr;
        o.referred_size_ = 0;
    }
    Array& operator=(Array&& o) noexcept {
        if (this != &o) {
            values_ = std::move(o.values_);
            frame_ = std::move(o.frame_);
            referred_ = o.referred_;
            referred_size_ = o.referred_size_;
            o.referred_ = nullptr;
            o.referred_size_ = 0;
        }
        return *this;
    }

    void push_back(T v) { own().push_back(v); }
    // Replaces the elements; an unshared array keeps its storage. They are
    // copied before the frame is let go of: they may lie in it.
    void assign(const T* values, std::size_t count) {
        values_.fresh().assign(values, values + count);
        let_go();
    }
    // Refers to `count` elements at `values`, which lie in `frame`'s bytes
    // (suitably aligned), instead of copying them; the storage the array
    // held stays for a later write, unless it was shared.
    void refer_to(const FrameBytes& frame, const T* values, std::size_t count) noexcept {
        if (values_.shared()) values_.release();
        frame_ = frame;
        referred_ = values;
        referred_size_ = count;
    }
    // True while the elements are those of a frame's bytes.
    bool refers_to_frame() const noexcept { return referred_ != nullptr; }
    void resize(std::size_t n) { own().resize(n); }
    std::size_t size() const noexcept { return referred_ ? referred_size_ : values_.size(); }
    bool empty() const noexcept { return size() == 0; }
    void clear() noexcept {
        let_go();
        if (values_.shared()) values_.release();
        else if (values_.size() != 0) values_.own().clear();  // its own already: no copy
    }
    T* data() { return own().data(); }
    const T* data() const noexcept {
        if (referred_) return referred_;
        return values_.get() ? values_.get()->data() : nullptr;
    }
    T& operator[](std::size_t i) { return own()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size(); }

    bool operator==(const Array& o) const {
        if (size() != o.size()) return false;
        return data() == o.data() || std::equal(begin(), end(), o.begin());  // the same elements, or equal ones
    }
    bool operator!=(const Array& o) const { return !(*this == o); }

private:
    // The elements, this array's alone: those it referred to are copied
    // first.
    std::vector<T>& own() {
        if (referred_) {
            std::vector<T>& mine = values_.fresh();
            mine.assign(referred_, referred_ + referred_size_);
            let_go();
            return mine;
        }
        return values_.own();
    }
    void let_go() noexcept {
        if (!referred_) return;
        referred_ = nullptr;
        referred_size_ = 0;
        frame_.release();
    }

    detail::SharedElements<T> values_;
    FrameBytes frame_;  // while referring: the frame the elements lie in
    const T* referred_ = nullptr;
    std::size_t referred_size_ = 0;
};

// A read-only view of an array's elements, held elsewhere: valid while
// what holds them lives and is not written again.
template <class T>
class ArrayView {
public:
    using value_type = T;
    using const_iterator = const T*;

    ArrayView() noexcept = default;
    ArrayView(const T* values, std::size_t count) noexcept : values_(values), count_(count) {}
    ArrayView(const Array<T>& a) noexcept : values_(a.data()), count_(a.size()) {}  // NOLINT

    std::size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    const T* data() const noexcept { return values_; }
    const T& operator[](std::size_t i) const { return values_[i]; }
    const_iterator begin() const noexcept { return values_; }
    const_iterator end() const noexcept { return values_ + count_; }

private:
    const T* values_ = nullptr;
    std::size_t count_ = 0;
};

namespace detail {

// Counts an occurrence of `op` (of the field `field` for reads and writes)
// and raises when an armed fault fires; nothing but a load of the flag
// while fault control is not in use.
inline void fault_point(fault::Op op, const Symbol* field = nullptr) {
    if (!faults_in_use.load(std::memory_order_relaxed)) return;
    check(fault_hit(op, field ? field->c_str() : nullptr));
}

}  // namespace detail
}  // namespace corvane
