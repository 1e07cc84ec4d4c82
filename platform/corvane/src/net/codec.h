// Frames of the network transport: a 4-byte big-endian payload length, then
// one MessagePack value (docs/wire-format.md). Pure functions over bytes:
// no sockets, no state, no fault points of their own, so the decoder can be
// driven by arbitrary input on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/net.h"
#include "corvane/tuple.h"

namespace corvane {
namespace net {

constexpr std::size_t kHeaderBytes = 4;

// Message kinds, the first element of every payload.
enum class Kind : std::uint8_t {
    Call = 1,    // [1, id, class, service, request, context, reply]
    Reply = 2,   // [2, id, status, reply]
    Raised = 3,  // [3, id, code]: the handler raised `code`
    Probe = 4,   // [4, id, class, service]: answered by a Reply, empty tuple
};

// Value tags: the numbers of corvane::Type.
enum class Tag : std::uint8_t {
    Int = 1, Double, Bool, String, TimePeriod, TimeDate, Tuple, TupleList, StringList, IntArray,
};

struct Message {
    Kind kind = Kind::Call;
    std::uint32_t id = 0;
    std::string class_name;    // Call, Probe: the target service
    std::string service_name;  // Call, Probe
    std::int32_t status = 0;   // Reply: the status; Raised: the code
    Tuple request;             // Call
    Tuple context;             // Call: the caller's session context
    Tuple reply;               // Call: the caller's reply tuple before the call; Reply
};

enum class Error : std::uint8_t {
    None = 0,
    Truncated,     // the payload ends inside a value
    Oversize,      // a length prefix over kMaxFrameBytes, or zero
    TooDeep,       // tuples nested deeper than kMaxNesting
    BadTag,        // an unknown message kind or value tag
    WrongType,     // a MessagePack type other than the one the position takes
    CountPastEnd,  // an element count or byte length larger than the bytes left
    BadValue,      // right type, impossible value (range, shape, duplicate field)
    TrailingBytes, // bytes after the payload's value
};
const char* error_name(Error e) noexcept;

// Reads a length prefix (kHeaderBytes bytes): the payload size, or
// Error::Oversize for a zero length or one over kMaxFrameBytes.
Error frame_length(const std::uint8_t* header, std::uint32_t& length) noexcept;

// The names met in the frames decoded into one Decoded: each distinct
// name is looked up once (the same names recur in every element of a list,
// and in every frame of a connection) through Symbol::received, which
// adds names to the interned table only up to a bound and leaves the rest
// with the tuples that hold them. Holds at most kSlots names of at most
// kLongest bytes each (longer ones are looked up every time).
class NameCache {
public:
    static std::uint32_t hash(const char* s, std::uint32_t n) noexcept;
    Symbol get(const char* s, std::uint32_t n, std::uint32_t hash);

private:
    static constexpr std::size_t kSlots = 512;  // a power of two, past the names of a whole configuration
    static constexpr std::size_t kWays = 4;     // slots a name may take
    static constexpr std::uint32_t kLongest = 128;
    struct Slot {
        std::optional<Symbol> name;  // made on first use
        std::uint32_t hash = 0;
    };
    Slot slots_[kSlots];
};

struct Decoded {
    Error error = Error::None;
    std::size_t offset = 0;  // where decoding stopped (the error's position)
    Message message;
    NameCache names;
    std::vector<std::uint32_t> scratch;  // the decoder's, its storage kept
    // Decoded from a frame's buffer: how far past an int's alignment the
    // first array of kReferredBytes or more lay, which was copied for it
    // (0: none). A reader that starts the next frame that many bytes
    // earlier finds an array at the same place aligned.
    std::size_t misaligned = 0;
    bool referred = false;  // some array refers to the frame's bytes
};

// Arrays of at least this many bytes, decoded from a frame's buffer,
// refer to their elements there instead of copying them.
constexpr std::size_t kReferredBytes = 4096;
// Decodes one payload (the bytes after the length prefix). Safe on any
// input: every count is checked against the bytes left before anything is
// allocated for it.
Decoded decode(const std::uint8_t* payload, std::size_t size);
// The same into `into`, whose texts keep their storage, and whose names
// stay known, from one message to the next (a connection decodes every
// frame into one).
void decode(const std::uint8_t* payload, std::size_t size, Decoded& into);
// The same, for a payload that lies in `frame`'s bytes: the large arrays
// of int decoded refer to their elements there (Array::refer_to), aligned
// ones on a little-endian machine, and keep the buffer while they do.
void decode(const std::uint8_t* payload, std::size_t size, Decoded& into, const FrameBytes& frame);

// Each encoder appends one whole frame (prefix and payload) to `out` and
// answers 0; or, leaving `out` as it was, error::MessageTooLarge for a
// payload over kMaxFrameBytes or a tuple over kMaxFields, and
// error::MalformedMessage for tuples nested deeper than kMaxNesting (a tuple
// that holds itself by reference included).
std::int32_t encode_call(std::vector<std::uint8_t>& out, std::uint32_t id, const std::string& class_name,
                         const std::string& service_name, const Tuple& request, const Tuple& context,
                         const Tuple& reply);
std::int32_t encode_probe(std::vector<std::uint8_t>& out, std::uint32_t id, const std::string& class_name,
                          const std::string& service_name);
std::int32_t encode_reply(std::vector<std::uint8_t>& out, std::uint32_t id, std::int32_t status,
                          const Tuple& reply);
std::int32_t encode_raised(std::vector<std::uint8_t>& out, std::uint32_t id, std::int32_t code);

// A frame whose large arrays of int are left where they lie, to be written
// from there (a gathering write) instead of copied into the frame: `bytes`
// holds the rest, and each part names the place in `bytes` its array's
// bytes go. The arrays must stay as they are until the frame is written:
// the tuples encoded must live and not be written in the meantime. Only a
// little-endian machine references them (the wire order is little-endian).
struct GatheredFrame {
    struct Part {
        std::size_t at;  // offset in `bytes` before which the part goes
        const std::uint8_t* data;
        std::size_t size;
    };
    // Arrays of at least this many bytes are referenced.
    static constexpr std::size_t kReferencedBytes = 4096;

    std::vector<std::uint8_t> bytes;
    std::vector<Part> parts;

    std::size_t size() const noexcept {
        std::size_t n = bytes.size();
        for (const Part& p : parts) n += p.size;
        return n;
    }
    void clear() noexcept {
        bytes.clear();
        parts.clear();
    }
    // The whole frame in one buffer.
    std::vector<std::uint8_t> flat() const;
};
// As the encoders above, into a frame that references its large arrays;
// a failure leaves `out` as it was.
std::int32_t encode_call(GatheredFrame& out, std::uint32_t id, const std::string& class_name,
                         const std::string& service_name, const Tuple& request, const Tuple& context,
                         const Tuple& reply);
std::int32_t encode_reply(GatheredFrame& out, std::uint32_t id, std::int32_t status, const Tuple& reply);

}  // namespace net
}  // namespace corvane
