// Hand-written payloads for the malformed-input tests: MessagePack written
// with msgpack-c's packer, shaped like the frames of docs/wire-format.md.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <msgpack.hpp>

#include "codec.h"

namespace nettest {

using namespace corvane::net;

using Bytes = std::vector<std::uint8_t>;
using Packer = msgpack::packer<msgpack::sbuffer>;

// The payload of a frame (the bytes after the length prefix).
inline Bytes payload_of(const Bytes& frame) {
    if (frame.size() < kHeaderBytes) return Bytes();
    return Bytes(frame.begin() + kHeaderBytes, frame.end());
}

inline Bytes to_bytes(const msgpack::sbuffer& b) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(b.data());
    return Bytes(p, p + b.size());
}

inline Decoded decode_bytes(const Bytes& b) { return decode(b.data(), b.size()); }

inline void str(Packer& pk, const std::string& s) {
    pk.pack_str(static_cast<uint32_t>(s.size()));
    pk.pack_str_body(s.data(), static_cast<uint32_t>(s.size()));
}

inline void empty_tuple(Packer& pk) {
    pk.pack_array(2);
    str(pk, "");
    pk.pack_array(0);
}

// A Call payload whose request tuple is written by `request`.
inline Bytes call_with(const std::function<void(Packer&)>& request) {
    msgpack::sbuffer b;
    Packer pk(b);
    pk.pack_array(7);
    pk.pack_uint8(1);
    pk.pack_uint32(5);
    str(pk, "test.Echo");
    str(pk, "echo");
    request(pk);
    empty_tuple(pk);
    empty_tuple(pk);
    return to_bytes(b);
}

// A Call payload whose request holds one field: name "f", `tag`, and a
// value written by `value`.
inline Bytes call_with_field(int tag, const std::function<void(Packer&)>& value) {
    return call_with([&](Packer& pk) {
        pk.pack_array(2);
        str(pk, "test.Echo.echo");
        pk.pack_array(1);
        pk.pack_array(3);
        str(pk, "f");
        pk.pack_int(tag);
        value(pk);
    });
}

// A request nesting `levels` tuples (the request itself is level 1).
inline Bytes call_nested(int levels) {
    std::function<void(Packer&, int)> level = [&](Packer& pk, int n) {
        pk.pack_array(2);
        str(pk, "test.Level");
        if (n == levels) {
            pk.pack_array(0);
            return;
        }
        pk.pack_array(1);
        pk.pack_array(3);
        str(pk, "child");
        pk.pack_int(7);
        level(pk, n + 1);
    };
    return call_with([&](Packer& pk) { level(pk, 1); });
}

// A whole frame: the big-endian length of `payload`, then `payload`.
inline Bytes framed(const Bytes& payload) {
    const auto n = static_cast<std::uint32_t>(payload.size());
    Bytes f(kHeaderBytes + payload.size());
    f[0] = std::uint8_t(n >> 24);
    f[1] = std::uint8_t(n >> 16);
    f[2] = std::uint8_t(n >> 8);
    f[3] = std::uint8_t(n);
    std::copy(payload.begin(), payload.end(), f.begin() + kHeaderBytes);
    return f;
}

}  // namespace nettest
