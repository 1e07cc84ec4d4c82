// Interface records as a host holds them: filled beforehand with a byte
// pattern, so that a test sees which bytes the library wrote; the gaps
// between fields; caller texts to free; exports looked up by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace rig {

constexpr unsigned char kPattern = 0xA5;

// A record on the heap with every byte set to `pattern`, followed by
// `guard` bytes of the same pattern that nothing may write.
template <class Record>
class Patterned {
public:
    explicit Patterned(unsigned char pattern = kPattern, std::size_t guard = 64)
        : pattern_(pattern), size_(sizeof(Record) + guard), bytes_(new Storage[(size_ + sizeof(Storage) - 1) / sizeof(Storage)]) {
        std::memset(bytes_.get(), pattern, size_);
    }
    Record* get() { return reinterpret_cast<Record*>(bytes_.get()); }
    Record& operator*() { return *get(); }
    Record* operator->() { return get(); }
    const Record* get() const { return reinterpret_cast<const Record*>(bytes_.get()); }
    const Record& operator*() const { return *get(); }
    const Record* operator->() const { return get(); }
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(bytes_.get()); }
    unsigned char pattern() const { return pattern_; }

    // True when the bytes [offset, offset + size) still hold the pattern.
    bool untouched(std::size_t offset, std::size_t size) const {
        for (std::size_t i = 0; i < size; ++i)
            if (bytes()[offset + i] != pattern_) return false;
        return true;
    }
    // The guard after the record still holds the pattern.
    bool guard_untouched() const { return untouched(sizeof(Record), size_ - sizeof(Record)); }

    // The value of `pattern` bytes, as a field of type T reads before any write.
    template <class T>
    static T pattern_value(unsigned char pattern = kPattern) {
        T v;
        std::memset(static_cast<void*>(&v), pattern, sizeof v);
        return v;
    }

private:
    struct alignas(16) Storage {
        unsigned char b[16];
    };
    unsigned char pattern_;
    std::size_t size_;
    std::unique_ptr<Storage[]> bytes_;
};

// A field of a record, as offset and width (from offsetof and sizeof).
struct Span {
    std::size_t offset;
    std::size_t size;
};
#define RIG_SPAN(record, field) ::rig::Span{offsetof(record, field), sizeof(((record*)nullptr)->field)}

// The offsets of the bytes in [0, size) that no field covers and that no
// longer hold `pattern` (empty: every gap kept it).
std::vector<std::size_t> changed_gap_bytes(const unsigned char* record, std::size_t size,
                                           const std::vector<Span>& fields, unsigned char pattern);

// Frees a caller text the library handed over (CoTaskMemFree).
void free_caller_text(char* text);

// The function the loaded zel-dotnet library exports under `name`, or null.
void* exported(const char* name);

}  // namespace rig
