// Fuzz target: the frame decoder. The input is one payload (the bytes after
// the length prefix). Whatever it is, decoding must stop inside it; a
// payload that decodes must encode again, and that frame must decode and
// encode once more to the very same bytes. Decoded into storage that
// another frame left (as a connection decodes frame after frame: its
// second half, then the whole payload again), it must read exactly as
// decoded alone. Encoded into a frame that references its large arrays,
// it must hold the same bytes once the arrays are put in their places.
// Decoded from a buffer its large arrays refer to, it reads the same, also
// after the buffer's holder has written over it and let go.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec.h"
#include "harness.h"

using namespace corvane::net;

namespace {

std::int32_t encode(std::vector<std::uint8_t>& out, const Message& m) {
    switch (m.kind) {
    case Kind::Call:
        return encode_call(out, m.id, m.class_name, m.service_name, m.request, m.context, m.reply);
    case Kind::Probe:
        return encode_probe(out, m.id, m.class_name, m.service_name);
    case Kind::Reply:
        return encode_reply(out, m.id, m.status, m.reply);
    case Kind::Raised:
        return encode_raised(out, m.id, m.status);
    }
    fuzz::require(false, "a decoded message of no known kind");
    return -1;
}

// The frame's payload, after its prefix says how long it is.
Decoded decode_frame(const std::vector<std::uint8_t>& frame) {
    fuzz::require(frame.size() > kHeaderBytes, "an encoded frame shorter than its prefix");
    std::uint32_t length = 0;
    fuzz::require(frame_length(frame.data(), length) == Error::None, "an encoded frame's prefix is refused");
    fuzz::require(length == frame.size() - kHeaderBytes, "an encoded frame's prefix is not its payload size");
    return decode(frame.data() + kHeaderBytes, length);
}

// `reused` reads as `alone` in every part of the message.
void require_same(const Decoded& reused, const Decoded& alone) {
    fuzz::require(reused.error == alone.error && reused.offset == alone.offset,
                  "a payload decoded into reused storage stops elsewhere");
    const Message& a = reused.message;
    const Message& b = alone.message;
    fuzz::require(a.kind == b.kind && a.id == b.id && a.status == b.status && a.class_name == b.class_name &&
                      a.service_name == b.service_name,
                  "a payload decoded into reused storage reads another header");
    fuzz::require(a.request == b.request && a.context == b.context && a.reply == b.reply,
                  "a payload decoded into reused storage reads other tuples");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Decoded first = decode(data, size);
    fuzz::require(first.offset <= size, "decoding stopped past the payload");

    Decoded reused;
    decode(data, size, reused);
    require_same(reused, first);
    const std::size_t half = size / 2;
    decode(data + half, size - half, reused);
    require_same(reused, decode(data + half, size - half));
    decode(data, size, reused);
    require_same(reused, first);

    // Decoded from a buffer its large arrays may refer to, at each offset
    // from alignment: it reads the same, also once the buffer's holder has
    // written over a copy of its own and let go.
    for (std::size_t lead = 0; lead < alignof(int); ++lead) {
        std::vector<std::uint8_t> bytes(lead + size);
        if (size != 0) std::memcpy(bytes.data() + lead, data, size);
        corvane::FrameBytes frame(std::move(bytes));
        decode(frame.get()->data() + lead, size, reused, frame);
        require_same(reused, first);
        std::vector<std::uint8_t>& own = frame.own();
        std::fill(own.begin(), own.end(), std::uint8_t{0xa5});
        frame = corvane::FrameBytes();
        require_same(reused, first);
    }

    if (first.error != Error::None) return 0;

    std::vector<std::uint8_t> encoded;
    fuzz::require(encode(encoded, first.message) == 0, "a decoded message does not encode");
    const Decoded again = decode_frame(encoded);
    fuzz::require(again.error == Error::None, "an encoded message does not decode");
    fuzz::require(again.offset == encoded.size() - kHeaderBytes, "decoding an encoded message stops early");

    std::vector<std::uint8_t> reencoded;
    fuzz::require(encode(reencoded, again.message) == 0, "a decoded message does not encode the second time");
    fuzz::require(reencoded == encoded, "decode, encode, decode, encode is not byte-identical");

    const Message& m = first.message;
    GatheredFrame gathered;
    std::int32_t r = 0;
    if (m.kind == Kind::Call) r = encode_call(gathered, m.id, m.class_name, m.service_name, m.request, m.context, m.reply);
    else if (m.kind == Kind::Reply) r = encode_reply(gathered, m.id, m.status, m.reply);
    else r = encode(gathered.bytes, m);
    fuzz::require(r == 0, "a decoded message does not encode into a gathered frame");
    fuzz::require(gathered.flat() == encoded, "a gathered frame is not the copied frame");
    return 0;
}
