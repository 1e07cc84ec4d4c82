// Encoding and decoding of frames. The encoder writes MessagePack through
// msgpack-c's packer; the decoder is a strict reader of the few MessagePack
// forms a frame may hold, written out by hand so that it can check every
// count against the bytes left before it builds anything.
#include "codec.h"

#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <msgpack/pack.hpp>

#include "corvane/values.h"

namespace corvane {
namespace net {

static_assert(sizeof(int) == 4, "Array<int> travels as 32-bit integers");

const char* error_name(Error e) noexcept {
    switch (e) {
        case Error::None: return "none";
        case Error::Truncated: return "truncated";
        case Error::Oversize: return "oversize";
        case Error::TooDeep: return "too deep";
        case Error::BadTag: return "bad tag";
        case Error::WrongType: return "wrong type";
        case Error::CountPastEnd: return "count past the end";
        case Error::BadValue: return "bad value";
        case Error::TrailingBytes: return "trailing bytes";
    }
    return "unknown";
}

Error frame_length(const std::uint8_t* h, std::uint32_t& length) noexcept {
    const std::uint32_t n = (std::uint32_t(h[0]) << 24) | (std::uint32_t(h[1]) << 16) |
                            (std::uint32_t(h[2]) << 8) | std::uint32_t(h[3]);
    if (n == 0 || n > kMaxFrameBytes) return Error::Oversize;
    length = n;
    return Error::None;
}

namespace {

bool little_endian() {
    const std::uint32_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

std::uint32_t swap32(std::uint32_t x) noexcept {
#if defined(__GNUC__)
    return __builtin_bswap32(x);
#else
    return (x >> 24) | ((x >> 8) & 0xff00) | ((x << 8) & 0xff0000) | (x << 24);
#endif
}

// ---- encoding ---------------------------------------------------------------

// The first and the last sizeof(W) of the `n` bytes at `p` to `to`, for
// sizeof(W) <= n <= 2 sizeof(W): the two copies overlap where n is less.
template <class W>
void copy_ends(std::uint8_t* to, const char* p, std::size_t n) {
    std::memcpy(to, p, sizeof(W));
    std::memcpy(to + n - sizeof(W), p + n - sizeof(W), sizeof(W));
}
struct Bytes16 {
    unsigned char b[16];
};

// The `n` bytes at `p` to `to`, with no call: up to 32 bytes in two
// overlapping copies of sixteen, eight, four or two bytes; longer ones
// eight at a time, the last eight overlapping what came before.
inline void copy_short(std::uint8_t* to, const char* p, std::size_t n) {
    if (n > 32) {
        for (std::size_t i = 0; i + 8 <= n; i += 8) std::memcpy(to + i, p + i, 8);
        std::memcpy(to + n - 8, p + n - 8, 8);
    } else if (n >= 16) {
        copy_ends<Bytes16>(to, p, n);
    } else if (n >= 8) {
        copy_ends<std::uint64_t>(to, p, n);
    } else if (n >= 4) {
        copy_ends<std::uint32_t>(to, p, n);
    } else if (n >= 2) {
        copy_ends<std::uint16_t>(to, p, n);
    } else if (n == 1) {
        to[0] = static_cast<std::uint8_t>(p[0]);
    }
}

// The packer's output: appends to the frame buffer and stops (remembering
// it) once the payload passes the frame limit, so that an oversize tuple
// costs no more than the limit and a buffer. The packer writes a few bytes
// at a time: those gather in a small buffer of the writer's own and go to
// the frame a whole buffer at a time; finish() writes out the rest.
class Writer {
public:
    Writer(std::vector<std::uint8_t>& out, std::size_t payload_start, std::vector<GatheredFrame::Part>* parts)
        : out_(out), start_(payload_start), parts_(parts) {}
    // The packer's usual few bytes go straight to the buffer; the frame
    // limit is checked as the buffer is written out (at most kStaged bytes
    // later) and for every longer write.
    void write(const char* p, std::size_t n) {
        if (n <= kStaged - staged_) {
            // Most writes are a header or a name: copied here, not through a call.
            if (n <= 64) copy_short(stage_ + staged_, p, n);
            else std::memcpy(stage_ + staged_, p, n);
            staged_ += n;
            return;
        }
        write_long(p, n);
    }
    // Writes the low `n` (at most 8) bytes of `bytes`, lowest first: one
    // store when the buffer has room for eight.
    void put(std::uint64_t bytes, std::size_t n) {
        if (kStaged - staged_ >= 8 && little_endian()) {
            std::memcpy(stage_ + staged_, &bytes, 8);
            staged_ += n;
            return;
        }
        put_bytes(bytes, n);
    }
    // Room for `n` bytes in the buffer, or null: the caller puts at most
    // `n` bytes there, then says how many (wrote()).
    std::uint8_t* room(std::size_t n) { return kStaged - staged_ >= n ? stage_ + staged_ : nullptr; }
    void wrote(std::size_t n) { staged_ += n; }
    void finish() {
        if (over_) return;
        if (payload_size() > kMaxFrameBytes) {
            over_ = true;
            return;
        }
        out_.insert(out_.end(), stage_, stage_ + staged_);
        staged_ = 0;
    }
    bool over() const { return over_ || payload_size() > kMaxFrameBytes; }
    // Stopped at the frame limit: what the encoder asks between values. It
    // is known once the staged bytes go out, at most a buffer later than
    // over() would say, and saves working out the size for every value.
    bool stopped() const { return over_; }
    std::size_t payload_size() const { return out_.size() + staged_ + referenced_ - start_; }
    std::size_t referenced() const { return referenced_; }

    // True when `n` bytes may be left where they lie: the frame takes
    // references and they are many.
    bool may_reference(std::size_t n) const { return parts_ != nullptr && n >= GatheredFrame::kReferencedBytes; }
    // Bytes that go into the frame here from where they lie.
    void reference(const char* p, std::size_t n) {
        if (!flushed_for(n)) return;
        parts_->push_back({out_.size(), reinterpret_cast<const std::uint8_t*>(p), n});
        referenced_ += n;
    }

private:
    // Out of line, so that put() inlines where it is used.
#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    void put_bytes(std::uint64_t bytes, std::size_t n) {
        char b[8];
        for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<char>(bytes >> (8 * i));
        write(b, n);
    }

    // True when `n` more bytes keep the payload within the frame limit; the
    // staged bytes are then in the frame. Else the writer stops.
    bool flushed_for(std::size_t n) {
        if (over_) return false;
        if (n > kMaxFrameBytes || payload_size() + n > kMaxFrameBytes) {
            over_ = true;
            return false;
        }
        finish();
        return !over_;
    }

    void write_long(const char* p, std::size_t n) {
        if (!flushed_for(n)) return;
        const auto* b = reinterpret_cast<const std::uint8_t*>(p);
        if (n < kStaged) {
            std::memcpy(stage_, b, n);
            staged_ = n;
        } else {
            out_.insert(out_.end(), b, b + n);
        }
    }

    static constexpr std::size_t kStaged = 512;
    std::vector<std::uint8_t>& out_;
    std::size_t start_;
    std::vector<GatheredFrame::Part>* parts_;  // null: every byte is copied
    std::size_t referenced_ = 0;
    bool over_ = false;
    std::size_t staged_ = 0;
    std::uint8_t stage_[kStaged];
};

class Encoder {
public:
    Encoder(std::vector<std::uint8_t>& out, std::size_t payload_start, std::vector<GatheredFrame::Part>* parts)
        : w_(out, payload_start, parts), pk_(w_) {}

    msgpack::packer<Writer>& pk() { return pk_; }
    // Puts what is still in the writer's buffer into the frame.
    void finish() { w_.finish(); }
    bool failed() const { return failure_ != 0 || w_.stopped(); }
    // The payload's bytes left where they lie.
    std::size_t referenced() const { return w_.referenced(); }
    std::int32_t result() const {
        if (failure_) return failure_;
        return w_.over() ? error::MessageTooLarge : 0;
    }

    void str(const std::string& s) {
        if (s.size() > kMaxFrameBytes) return fail(error::MessageTooLarge);
        const auto n = static_cast<std::uint32_t>(s.size());
        header(StrForm(), n);
        w_.write(s.data(), n);
    }

    // The forms of a count, as msgpack-c's packer chooses them: a fixed
    // form below `FixBelow` (none when 0), an 8-bit one when there is one
    // (H8 not 0), then 16 and 32 bits.
    template <std::uint8_t Fix, std::uint32_t FixBelow, std::uint8_t H8, std::uint8_t H16, std::uint8_t H32>
    struct Form {};
    using ArrayForm = Form<0x90, 16, 0, 0xdc, 0xdd>;
    using StrForm = Form<0xa0, 32, 0xd9, 0xda, 0xdb>;
    using BinForm = Form<0, 0, 0xc4, 0xc5, 0xc6>;

    // The header of `n` items, made in a register and stored at once, as
    // the packer's own calls are not all inlined.
    template <std::uint8_t Fix, std::uint32_t FixBelow, std::uint8_t H8, std::uint8_t H16, std::uint8_t H32>
    void header(Form<Fix, FixBelow, H8, H16, H32>, std::uint32_t n) {
        if (n < FixBelow) return w_.put(Fix | n, 1);
        if (H8 != 0 && n < 0x100) return w_.put(H8 | (std::uint64_t(n) << 8), 2);
        if (n < 0x10000) return w_.put(H16 | (std::uint64_t(swap32(n << 16)) << 8), 3);
        w_.put(H32 | (std::uint64_t(swap32(n)) << 8), 5);
    }
    void boolean(bool b) { w_.put(b ? 0xc3 : 0xc2, 1); }

    // Always the 9-byte float64 form: msgpack-c's pack_double writes
    // integral values as integers, which loses -0.0 and the type.
    void float64(double d) {
        std::uint64_t u;
        std::memcpy(&u, &d, sizeof u);
        char b[9];
        b[0] = static_cast<char>(0xcb);
        for (int i = 0; i < 8; ++i) b[1 + i] = static_cast<char>((u >> (56 - 8 * i)) & 0xff);
        w_.write(b, sizeof b);
    }

    // The smallest form of `d`, as msgpack-c's pack_int32 writes it: its
    // header and big-endian bytes made in a register and stored at once (a
    // buffer of single bytes read back as a word stalls the store).
    void int32(std::int32_t d) {
        const auto u = static_cast<std::uint32_t>(d);
        std::uint64_t form;
        std::size_t n;
        if (d >= -32 && d < 128) {
            form = u & 0xff;
            n = 1;
        } else {
            const bool positive = d >= 0;
            n = positive ? (u < 0x100 ? 2 : u < 0x10000 ? 3 : 5) : (d >= -128 ? 2 : d >= -32768 ? 3 : 5);
            static constexpr std::uint8_t kHeader[2][6] = {{0, 0, 0xd0, 0xd1, 0, 0xd2}, {0, 0, 0xcc, 0xcd, 0, 0xce}};
            const std::uint32_t value = u << (8 * (5 - n));  // its bytes, high first, at the top
            form = kHeader[positive][n] | (std::uint64_t(swap32(value)) << 8);
        }
        w_.put(form, n);
    }

    // A tuple's opening: its array of two, its class name and the array of
    // its `fields`. A class name under 256 bytes goes with the rest in one
    // step when the writer's buffer has room, in the forms header() and
    // str() choose.
    void tuple_opening(const std::string& cls, std::size_t fields) {
        const std::size_t n = cls.size();
        if (n < 0x100 && fields < 0x10000) {
            if (std::uint8_t* to = w_.room(n + 6)) {
                std::size_t k = 0;
                to[k++] = 0x92;
                if (n < 32) {
                    to[k++] = static_cast<std::uint8_t>(0xa0 | n);
                } else {
                    to[k++] = 0xd9;
                    to[k++] = static_cast<std::uint8_t>(n);
                }
                copy_short(to + k, cls.data(), n);
                k += n;
                if (fields < 16) {
                    to[k++] = static_cast<std::uint8_t>(0x90 | fields);
                } else {
                    to[k++] = 0xdc;
                    to[k++] = static_cast<std::uint8_t>(fields >> 8);
                    to[k++] = static_cast<std::uint8_t>(fields);
                }
                w_.wrote(k);
                return;
            }
        }
        header(ArrayForm(), 2);
        str(cls);
        header(ArrayForm(), static_cast<std::uint32_t>(fields));
    }

    // A field's opening: its array of three, its name and its tag; as
    // tuple_opening, in one step for a name under 32 bytes.
    void field_opening(const std::string& name, Type type) {
        const std::size_t n = name.size();
        if (n < 32) {
            if (std::uint8_t* to = w_.room(n + 3)) {
                to[0] = 0x93;
                to[1] = static_cast<std::uint8_t>(0xa0 | n);
                copy_short(to + 2, name.data(), n);
                to[2 + n] = static_cast<std::uint8_t>(type);  // a positive fixint
                w_.wrote(n + 3);
                return;
            }
        }
        header(ArrayForm(), 3);
        str(name);
        w_.put(static_cast<std::uint8_t>(type), 1);
    }

    bool count_fits(std::size_t n) {
        if (n > kMaxFrameBytes) fail(error::MessageTooLarge);
        return !failed();
    }

    void tuple(const Tuple& t, int depth) {
        if (depth > kMaxNesting) return fail(error::MalformedMessage);
        const std::size_t n = t.field_count();
        if (n > kMaxFields) return fail(error::MessageTooLarge);
        tuple_opening(t.class_name().str(), n);
        for (std::size_t i = 0; i < n && !failed(); ++i) field(t, i, depth);
    }

private:
    void fail(std::int32_t code) {
        if (!failure_) failure_ = code;
    }

    // Reads the field as stored (Tuple::detail_field): no copy of its value
    // and no fault point, whatever the tuple holds.
    void field(const Tuple& t, std::size_t i, int depth) {
        const detail::Field* f = t.detail_field(i);
        if (!f) return fail(error::MalformedMessage);
        const Type type = f->type;
        field_opening(f->name.str(), type);
        switch (type) {
            case Type::Int: int32(std::get<std::int32_t>(f->value)); break;
            case Type::Double: float64(std::get<double>(f->value)); break;
            case Type::Bool:
                boolean(std::get<bool>(f->value));
                break;
            case Type::String: str(f->string().str()); break;
            case Type::TimePeriod: {
                const TimePeriod& p = std::get<TimePeriod>(f->value);
                header(ArrayForm(), 3);
                pk_.pack_int64(p.seconds());
                pk_.pack_int64(p.microseconds());
                boolean(p.flag());
                break;
            }
            case Type::TimeDate: {
                const TimeDate& d = std::get<TimeDate>(f->value);
                if (d.is_empty()) pk_.pack_nil();
                else pk_.pack_int64(d.epoch_seconds());
                break;
            }
            case Type::Tuple:
                if (depth + 1 > kMaxNesting) return fail(error::MalformedMessage);
                tuple(f->tuple(), depth + 1);
                break;
            case Type::TupleList: {
                if (depth + 1 > kMaxNesting) return fail(error::MalformedMessage);
                const List<Tuple>& list = std::get<List<Tuple>>(f->value);
                if (!count_fits(list.size())) return;
                header(ArrayForm(), static_cast<std::uint32_t>(list.size()));
                for (const Tuple& e : list) {
                    if (failed()) return;
                    tuple(e, depth + 1);
                }
                break;
            }
            case Type::StringList: {
                const List<AString>& list = std::get<List<AString>>(f->value);
                if (!count_fits(list.size())) return;
                header(ArrayForm(), static_cast<std::uint32_t>(list.size()));
                for (const AString& s : list) {
                    if (failed()) return;
                    str(s.str());
                }
                break;
            }
            case Type::IntArray: {
                const Array<int>& a = std::get<Array<int>>(f->value);
                if (!count_fits(a.size() * 4)) return;
                const auto bytes = static_cast<std::uint32_t>(a.size() * 4);
                header(BinForm(), bytes);
                if (little_endian() && w_.may_reference(bytes)) {
                    w_.reference(reinterpret_cast<const char*>(a.data()), bytes);
                } else if (little_endian()) {
                    w_.write(reinterpret_cast<const char*>(a.data()), bytes);
                } else {
                    std::vector<char> le(bytes);
                    for (std::size_t k = 0; k < a.size(); ++k) {
                        const auto v = static_cast<std::uint32_t>(a[k]);
                        for (int b = 0; b < 4; ++b) le[k * 4 + b] = static_cast<char>((v >> (8 * b)) & 0xff);
                    }
                    w_.write(le.data(), bytes);
                }
                break;
            }
            case Type::None: fail(error::MalformedMessage); break;
        }
    }

    Writer w_;
    msgpack::packer<Writer> pk_;
    std::int32_t failure_ = 0;
};

// Runs `body` with an encoder on a new frame at the end of `out` (whose
// large arrays go to `parts` when it is given); on success patches the
// length prefix, on failure removes the frame.
template <class Body>
std::int32_t encode_frame(std::vector<std::uint8_t>& out, std::vector<GatheredFrame::Part>* parts, Body body) {
    const std::size_t start = out.size();
    const std::size_t parts_before = parts ? parts->size() : 0;
    out.resize(start + kHeaderBytes);
    Encoder e(out, start + kHeaderBytes, parts);
    body(e);
    e.finish();
    const std::int32_t r = e.result();
    if (r != 0) {
        out.resize(start);
        if (parts) parts->resize(parts_before);
        return r;
    }
    const std::size_t n = out.size() - start - kHeaderBytes + e.referenced();
    out[start + 0] = static_cast<std::uint8_t>(n >> 24);
    out[start + 1] = static_cast<std::uint8_t>(n >> 16);
    out[start + 2] = static_cast<std::uint8_t>(n >> 8);
    out[start + 3] = static_cast<std::uint8_t>(n);
    return 0;
}

// ---- decoding ---------------------------------------------------------------

class Reader {
public:
    Reader(const std::uint8_t* p, std::size_t n) : begin_(p), p_(p), end_(p + n) {}

    Error error() const { return err_; }
    std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }
    std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
    bool ok() const { return err_ == Error::None; }

    bool fail(Error e) {
        if (err_ == Error::None) err_ = e;
        return false;
    }

    // An array header whose count cannot exceed the bytes left (every
    // element takes at least one byte).
    bool array(std::uint32_t& n) {
        std::uint8_t b;
        if (!byte(b)) return false;
        if (b >= 0x90 && b <= 0x9f) n = b & 0x0f;
        else if (b == 0xdc) { if (!be<2>(n)) return false; }
        else if (b == 0xdd) { if (!be<4>(n)) return false; }
        else return back_fail(Error::WrongType);
        if (n > left()) return fail(Error::CountPastEnd);
        return true;
    }

    bool array_of(std::uint32_t want) {
        std::uint32_t n;
        if (!array(n)) return false;
        return n == want || fail(Error::BadValue);
    }

    bool str(const char*& s, std::uint32_t& n) {
        std::uint8_t b;
        if (!byte(b)) return false;
        if (b >= 0xa0 && b <= 0xbf) n = b & 0x1f;
        else if (b == 0xd9) { if (!be<1>(n)) return false; }
        else if (b == 0xda) { if (!be<2>(n)) return false; }
        else if (b == 0xdb) { if (!be<4>(n)) return false; }
        else return back_fail(Error::WrongType);
        return body(s, n);
    }

    // A field's opening as peers send it: an array of three, then a name of
    // at most 31 bytes in the one-byte form. Where array_of(3) and str()
    // check each step against the bytes left, this checks once what both
    // need; it reads what they would read. False, having read nothing, for
    // any other opening or one they would refuse.
    bool field_opening(const char*& name, std::uint32_t& n) {
        if (left() < 4 || p_[0] != 0x93 || (p_[1] & 0xe0) != 0xa0) return false;
        const std::uint32_t len = p_[1] & 0x1f;
        if (left() < std::size_t{len} + 2) return false;
        name = reinterpret_cast<const char*>(p_ + 2);
        n = len;
        p_ += len + 2;
        return true;
    }

    // A tuple's opening as peers send it: an array of two, a class name of
    // at most 255 bytes (the one- or two-byte form), then the array of its
    // `fields` in the one- or three-byte form. As field_opening does for
    // its steps, this stands for array_of(2), str() and array().
    bool tuple_opening(const char*& name, std::uint32_t& n, std::uint32_t& fields) {
        if (left() < 3 || p_[0] != 0x92) return false;
        std::size_t at;  // where the name's bytes start
        std::uint32_t len;
        if ((p_[1] & 0xe0) == 0xa0) {
            len = p_[1] & 0x1f;
            at = 2;
        } else if (p_[1] == 0xd9) {
            len = p_[2];
            at = 3;
        } else {
            return false;
        }
        std::size_t after = at + len;  // the fields' array
        if (left() <= after) return false;
        std::uint32_t count;
        if ((p_[after] & 0xf0) == 0x90) {
            count = p_[after] & 0x0f;
            after += 1;
        } else if (p_[after] == 0xdc && left() > after + 2) {
            count = (std::uint32_t(p_[after + 1]) << 8) | p_[after + 2];
            after += 3;
        } else {
            return false;
        }
        if (count > left() - after) return false;
        name = reinterpret_cast<const char*>(p_ + at);
        n = len;
        fields = count;
        p_ += after;
        return true;
    }

    bool str(std::string& out) {
        const char* s;
        std::uint32_t n;
        if (!str(s, n)) return false;
        out.assign(s, n);
        return true;
    }

    bool bin(const char*& s, std::uint32_t& n) {
        std::uint8_t b;
        if (!byte(b)) return false;
        if (b == 0xc4) { if (!be<1>(n)) return false; }
        else if (b == 0xc5) { if (!be<2>(n)) return false; }
        else if (b == 0xc6) { if (!be<4>(n)) return false; }
        else return back_fail(Error::WrongType);
        return body(s, n);
    }

    // Any MessagePack integer, as a signed 64-bit value (a uint64 above
    // INT64_MAX is out of every range used here).
    bool integer(std::int64_t& v) {
        std::uint8_t b;
        if (!byte(b)) return false;
        std::uint32_t u32;
        if (b <= 0x7f) { v = b; return true; }
        if (b >= 0xe0) { v = static_cast<std::int8_t>(b); return true; }
        switch (b) {
            case 0xcc: if (!be<1>(u32)) return false; v = u32; return true;
            case 0xcd: if (!be<2>(u32)) return false; v = u32; return true;
            case 0xce: if (!be<4>(u32)) return false; v = u32; return true;
            case 0xcf: {
                std::uint64_t u;
                if (!be64(u)) return false;
                if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                    return fail(Error::BadValue);
                v = static_cast<std::int64_t>(u);
                return true;
            }
            case 0xd0: if (!be<1>(u32)) return false; v = static_cast<std::int8_t>(u32); return true;
            case 0xd1: if (!be<2>(u32)) return false; v = static_cast<std::int16_t>(u32); return true;
            case 0xd2: if (!be<4>(u32)) return false; v = static_cast<std::int32_t>(u32); return true;
            case 0xd3: {
                std::uint64_t u;
                if (!be64(u)) return false;
                v = static_cast<std::int64_t>(u);
                return true;
            }
            default: return back_fail(Error::WrongType);
        }
    }

    // A field's tag of the known range (a positive fixint), in one step;
    // else false, having read nothing.
    bool known_tag(std::int64_t& v) {
        if (p_ >= end_ || *p_ > static_cast<std::uint8_t>(Tag::IntArray) || *p_ < static_cast<std::uint8_t>(Tag::Int))
            return false;
        v = *p_++;
        return true;
    }

    bool integer_in(std::int64_t lo, std::int64_t hi, std::int64_t& v) {
        if (!integer(v)) return false;
        return (v >= lo && v <= hi) || fail(Error::BadValue);
    }

    bool float64(double& d) {
        std::uint8_t b;
        if (!byte(b)) return false;
        if (b != 0xcb) return back_fail(Error::WrongType);  // float32 is not bit exact
        std::uint64_t u;
        if (!be64(u)) return false;
        std::memcpy(&d, &u, sizeof d);
        return true;
    }

    bool boolean(bool& v) {
        std::uint8_t b;
        if (!byte(b)) return false;
        if (b == 0xc2 || b == 0xc3) {
            v = b == 0xc3;
            return true;
        }
        return back_fail(Error::WrongType);
    }

    bool nil_next() const { return p_ < end_ && *p_ == 0xc0; }
    void skip_byte() { ++p_; }

private:
    // No read follows a failure (every one returns false up to decode()),
    // so only the end is checked.
    bool byte(std::uint8_t& b) {
        if (p_ >= end_) return fail(Error::Truncated);
        b = *p_++;
        return true;
    }
    // Reports the error at the offending byte, not after it.
    bool back_fail(Error e) {
        --p_;
        return fail(e);
    }
    // A count or an integer of 1, 2 or 4 bytes: a load, and a byte swap.
    template <int Bytes>
    bool be(std::uint32_t& v) {
        static_assert(Bytes == 1 || Bytes == 2 || Bytes == 4, "a MessagePack width");
        if (left() < static_cast<std::size_t>(Bytes)) return fail(Error::Truncated);
        if (Bytes == 1) {
            v = p_[0];
        } else if (Bytes == 2) {
            v = (std::uint32_t(p_[0]) << 8) | p_[1];
        } else {
            v = (std::uint32_t(p_[0]) << 24) | (std::uint32_t(p_[1]) << 16) | (std::uint32_t(p_[2]) << 8) | p_[3];
        }
        p_ += Bytes;
        return true;
    }
    // One load and a byte swap (a loop over the bytes took some fifty
    // instructions a double).
    bool be64(std::uint64_t& v) {
        if (left() < 8) return fail(Error::Truncated);
        std::uint64_t x;
        std::memcpy(&x, p_, 8);
        p_ += 8;
        v = little_endian() ? swap_bytes(x) : x;
        return true;
    }
    static std::uint64_t swap_bytes(std::uint64_t x) noexcept {
#if defined(__GNUC__)
        return __builtin_bswap64(x);
#else
        std::uint64_t r = 0;
        for (int i = 0; i < 8; ++i) r = (r << 8) | ((x >> (8 * i)) & 0xff);
        return r;
#endif
    }
    bool body(const char*& s, std::uint32_t n) {
        if (n > left()) return fail(Error::CountPastEnd);
        s = reinterpret_cast<const char*>(p_);
        p_ += n;
        return true;
    }

    const std::uint8_t* begin_;
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    Error err_ = Error::None;
};

}  // namespace

// From the length and the first and last eight bytes (all of a short
// name): as cheap for a long class name as for a short field name. Names
// alike in those hash alike; the slots and tables compare whole names.
std::uint32_t NameCache::hash(const char* s, std::uint32_t n) noexcept {
    std::uint64_t a = 0, b = 0;
    if (n >= 8) {
        std::memcpy(&a, s, 8);
        std::memcpy(&b, s + n - 8, 8);
    } else if (n > 0) {
        std::memcpy(&a, s, n);
    }
    std::uint64_t h = (a ^ (b * 0x9e3779b97f4a7c15ull) ^ n) * 0xff51afd7ed558ccdull;
    h ^= h >> 29;
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

Symbol NameCache::get(const char* s, std::uint32_t n, std::uint32_t h) {
    if (n > kLongest) return Symbol::received(s, n);
    // A few slots from the name's own, the first free one taken; when all
    // are taken, the name replaces the one in its own slot.
    Slot* free_slot = nullptr;
    for (std::size_t i = 0; i < kWays; ++i) {
        Slot& slot = slots_[(h + i) & (kSlots - 1)];
        if (!slot.name) {
            if (!free_slot) free_slot = &slot;
            continue;
        }
        if (slot.hash == h && slot.name->str().size() == n && std::memcmp(slot.name->str().data(), s, n) == 0)
            return *slot.name;
    }
    Slot& slot = free_slot ? *free_slot : slots_[h & (kSlots - 1)];
    slot.name = Symbol::received(s, n);
    slot.hash = h;
    return *slot.name;
}

namespace {

// Finds a second field of one name in a tuple being decoded without
// rescanning its fields: small tuples are scanned (a few pointer
// comparisons), larger ones use an open-addressed table of field indices by
// name hash, on a stack shared by the nested tuples of the frame.
//
// A tuple refilled in its former shape needs no check while every name so
// far is the one its field had at that place: those names were distinct
// already (a refill keeps no field it did not check). The check starts at
// the first other name, with the fields read until then.
class Duplicates {
public:
    explicit Duplicates(std::vector<std::uint32_t>& table) : table_(table) { table_.clear(); }

    // The check of one tuple of `count` fields; its table (when it needs
    // one) starts at `mark` on the stack.
    struct Seen {
        std::size_t mark;
        std::size_t count;
        bool checking;
        bool tabled;
    };
    Seen begin(std::size_t count) const { return Seen{0, count, false, false}; }
    void end(const Seen& t) {
        if (t.tabled) table_.resize(t.mark);
    }

    // False when the first `done` of `fields` (those written so far) have
    // `name` (spelt `text`, `size` bytes); else the field about to be
    // written at `done` is noted. `as_before`: the name is the one the
    // field at this place had.
    bool add(Seen& t, const std::vector<detail::Field>& fields, std::size_t done, const Symbol& name,
             const char* text, std::uint32_t size, bool as_before) {
        if (!t.checking) {
            if (as_before) return true;
            start(t, fields, done);
        }
        if (!t.tabled) {
            for (std::size_t i = 0; i < done; ++i)
                if (fields[i].name == name) return false;
            return true;
        }
        return insert(t, fields, name, NameCache::hash(text, size), done);
    }

private:
    void start(Seen& t, const std::vector<detail::Field>& fields, std::size_t done) {
        t.checking = true;
        if (t.count <= kScan) return;
        // The tables of the tuples it is nested in are below; those of the
        // tuples nested in it so far have gone again.
        t.mark = table_.size();
        t.tabled = true;
        std::size_t size = 16;
        while (size < 2 * t.count) size *= 2;
        table_.resize(t.mark + size, 0);  // 0: empty, else index + 1
        for (std::size_t i = 0; i < done; ++i) {
            const std::string& text = fields[i].name.str();
            insert(t, fields, fields[i].name, NameCache::hash(text.data(), static_cast<std::uint32_t>(text.size())), i);
        }
    }
    bool insert(const Seen& t, const std::vector<detail::Field>& fields, const Symbol& name, std::uint32_t h,
                std::size_t index) {
        const std::size_t mask = table_.size() - t.mark - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            std::uint32_t& e = table_[t.mark + i];
            if (e == 0) {
                e = static_cast<std::uint32_t>(index + 1);
                return true;
            }
            if (fields[e - 1].name == name) return false;
        }
    }

    static constexpr std::size_t kScan = 8;
    std::vector<std::uint32_t>& table_;  // the Decoded's, kept from frame to frame
};

struct Frame {
    Reader& r;
    Duplicates duplicates;
    const FrameBytes* bytes;  // the buffer the payload lies in, if arrays may refer to it
    Decoded& d;  // its names; misaligned and referred are set as arrays are read
};

bool read_tuple(Frame& f, Tuple& out, int depth);

// The sizeof(W) bytes at `p` as one word.
template <class W>
W word_at(const char* p) noexcept {
    W w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// True when the first and the last sizeof(W) of the `n` bytes at `a` and
// `b` are the same, for sizeof(W) <= n <= 2 sizeof(W) (so all of them).
template <class W>
bool same_ends(const char* a, const char* b, std::uint32_t n) noexcept {
    const std::uint32_t last = n - static_cast<std::uint32_t>(sizeof(W));
    return ((word_at<W>(a) ^ word_at<W>(b)) | (word_at<W>(a + last) ^ word_at<W>(b + last))) == 0;
}

// True when the `n` bytes at `a` and `b` are the same. Names are short, and
// most are compared with what they were the frame before: a few loads of
// eight, four or two bytes settle them without a loop or a call, each pair
// of loads overlapping where the length is not a multiple.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline bool same_bytes(const char* a, const char* b, std::uint32_t n) noexcept {
    using W = std::uint64_t;
    if (n > 32) {
        if (n > 64) return std::memcmp(a, b, n) == 0;
        W diff = word_at<W>(a + n - 8) ^ word_at<W>(b + n - 8);
        for (std::uint32_t i = 0; i + 8 <= n; i += 8) diff |= word_at<W>(a + i) ^ word_at<W>(b + i);
        return diff == 0;
    }
    if (n >= 16)
        return ((word_at<W>(a) ^ word_at<W>(b)) | (word_at<W>(a + 8) ^ word_at<W>(b + 8)) |
                (word_at<W>(a + n - 16) ^ word_at<W>(b + n - 16)) | (word_at<W>(a + n - 8) ^ word_at<W>(b + n - 8))) ==
               0;
    if (n >= 8) return same_ends<W>(a, b, n);
    if (n >= 4) return same_ends<std::uint32_t>(a, b, n);
    if (n >= 2) return same_ends<std::uint16_t>(a, b, n);
    return n == 0 || a[0] == b[0];
}

// True when `s` is spelt as the `n` bytes at `text`. Inlined: a tuple's
// class name and each field's name are compared so.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline bool spells(const Symbol& s, const char* text, std::uint32_t n) noexcept {
    const std::string& t = s.str();
    return t.size() == n && same_bytes(t.data(), text, n);
}

// The value of `f` as a V to overwrite: the one it holds (a reused field's,
// with its storage), else a new one.
template <class V>
V& value_of(detail::Field& f) {
    if (V* v = std::get_if<V>(&f.value)) return *v;
    return f.value.emplace<V>();
}

bool read_strings(Reader& r, List<AString>& list) {
    std::uint32_t n;
    if (!r.array(n)) return false;
    list.clear();  // its texts are handed out again by append()
    for (std::uint32_t i = 0; i < n; ++i) {
        const char* s;
        std::uint32_t len;
        if (!r.str(s, len)) return false;
        list.append().assign(s, len);
    }
    return true;
}

bool read_ints(Frame& f, Array<int>& a) {
    Reader& r = f.r;
    const char* s;
    std::uint32_t bytes;
    if (!r.bin(s, bytes)) return false;
    if (bytes % 4 != 0) return r.fail(Error::BadValue);
    if (little_endian() && f.bytes && bytes >= kReferredBytes) {
        // A large array stays where it lies, read once by whoever reads it.
        const std::size_t off = reinterpret_cast<std::uintptr_t>(s) % alignof(int);
        if (off == 0) {
            a.refer_to(*f.bytes, reinterpret_cast<const int*>(s), bytes / 4);
            f.d.referred = true;
            return true;
        }
        if (f.d.misaligned == 0) f.d.misaligned = off;
    }
    if (little_endian()) {
        // One pass: the counts straight from the frame, nothing zeroed first.
        a.assign(reinterpret_cast<const int*>(s), bytes / 4);
    } else {
        a.resize(bytes / 4);
        const auto* u = reinterpret_cast<const std::uint8_t*>(s);
        for (std::size_t k = 0; k < a.size(); ++k)
            a[k] = static_cast<int>(std::uint32_t(u[4 * k]) | (std::uint32_t(u[4 * k + 1]) << 8) |
                                    (std::uint32_t(u[4 * k + 2]) << 16) | (std::uint32_t(u[4 * k + 3]) << 24));
    }
    return true;
}

// A tuple being refilled: its fields, how many it had (those overwritten
// in place), the check for a second field of one name, and whether some
// field was given a name it did not have there.
struct Refill {
    std::vector<detail::Field>& fields;
    std::size_t had;
    Duplicates::Seen seen;
    bool renamed;
};

// A field's type tag, as a Tag of the known range.
bool read_tag(Reader& r, std::int64_t& tag) {
    if (r.known_tag(tag)) return true;  // the usual case, in one step
    if (!r.integer(tag)) return false;
    if (tag < static_cast<int>(Tag::Int) || tag > static_cast<int>(Tag::IntArray)) return r.fail(Error::BadTag);
    return true;
}

// Reads field `i` of a tuple into `fields[i]`, overwriting the field that
// was there with its storage, or into a new field at the end. Inlined into
// the loop over a tuple's fields, so that a small field costs no call.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline bool read_field(Frame& fr, Refill& t, std::size_t i, int depth) {
    Reader& r = fr.r;
    const char* name_text;
    std::uint32_t name_size;
    if (!r.field_opening(name_text, name_size) && (!r.array_of(3) || !r.str(name_text, name_size))) return false;
    std::vector<detail::Field>& fields = t.fields;
    std::int64_t tag;
    detail::Field* at;
    if (i < t.had && spells(fields[i].name, name_text, name_size)) {
        // The name the field had at this place: kept as it is, with no
        // symbol made or looked up.
        at = &fields[i];
        // Distinct from the fields before it unless one of those was renamed.
        if (t.seen.checking && !fr.duplicates.add(t.seen, fields, i, at->name, name_text, name_size, true))
            return r.fail(Error::BadValue);  // a second field of one name
        if (!read_tag(r, tag)) return false;
    } else {
        const Symbol name = fr.d.names.get(name_text, name_size, NameCache::hash(name_text, name_size));
        if (!fr.duplicates.add(t.seen, fields, i, name, name_text, name_size, false))
            return r.fail(Error::BadValue);
        if (!read_tag(r, tag)) return false;
        if (i < t.had) {
            at = &fields[i];
            at->name = name;
        } else {
            fields.push_back(detail::Field{name, static_cast<Type>(tag), detail::Storage()});
            at = &fields.back();
        }
        t.renamed = true;
    }
    detail::Field& f = *at;
    f.type = static_cast<Type>(tag);  // a value of another kind is replaced below
    switch (static_cast<Tag>(tag)) {
        case Tag::Int: {
            std::int64_t v;
            if (!r.integer_in(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), v))
                return false;
            f.value = static_cast<std::int32_t>(v);
            return true;
        }
        case Tag::Double: {
            double d;
            if (!r.float64(d)) return false;
            f.value = d;
            return true;
        }
        case Tag::Bool: {
            bool b;
            if (!r.boolean(b)) return false;
            f.value = b;
            return true;
        }
        case Tag::String: {
            const char* s;
            std::uint32_t n;
            if (!r.str(s, n)) return false;
            value_of<AString>(f).assign(s, n);
            return true;
        }
        case Tag::TimePeriod: {
            std::int64_t sec, usec;
            bool flag;
            if (!r.array_of(3) || !r.integer(sec) || !r.integer(usec) || !r.boolean(flag)) return false;
            f.value = TimePeriod(sec, usec, flag);
            return true;
        }
        case Tag::TimeDate: {
            if (r.nil_next()) {
                r.skip_byte();
                f.value = TimeDate();
                return true;
            }
            std::int64_t sec;
            if (!r.integer(sec)) return false;
            f.value = TimeDate(sec);
            return true;
        }
        case Tag::Tuple:
            // Filled in place: no copy of the nested tuple.
            return read_tuple(fr, value_of<Tuple>(f), depth + 1);
        case Tag::TupleList: {
            if (depth + 1 > kMaxNesting) return r.fail(Error::TooDeep);
            std::uint32_t n;
            if (!r.array(n)) return false;
            // Its elements are refilled where they are, each as read_tuple
            // refills a tuple; the count is checked against the bytes left.
            std::vector<Tuple>& items = value_of<List<Tuple>>(f).refill();
            items.resize(n);
            for (std::uint32_t k = 0; k < n; ++k)
                if (!read_tuple(fr, items[k], depth + 1)) return false;
            return true;
        }
        case Tag::StringList: return read_strings(r, value_of<List<AString>>(f));
        case Tag::IntArray: return read_ints(fr, value_of<Array<int>>(f));
    }
    return r.fail(Error::BadTag);
}

bool read_tuple(Frame& f, Tuple& out, int depth) {
    Reader& r = f.r;
    if (depth > kMaxNesting) return r.fail(Error::TooDeep);
    const char* cls;
    std::uint32_t cls_size;
    std::uint32_t n = 0;
    const bool opened = r.tuple_opening(cls, cls_size, n);
    if (!opened && (!r.array_of(2) || !r.str(cls, cls_size))) return false;
    if (!spells(out.class_name(), cls, cls_size)) out.set_class_name(f.d.names.get(cls, cls_size, NameCache::hash(cls, cls_size)));
    if (!opened && !r.array(n)) return false;
    if (n > kMaxFields) return r.fail(Error::BadValue);
    if (n == 0) {
        detail::end_refill(out, 0, false);
        return true;
    }
    // Fields are overwritten where they are; whatever the outcome, the tuple
    // keeps those written whole and no other.
    std::vector<detail::Field>& fields = detail::refill_fields(out);
    fields.reserve(n);  // the count is checked against the bytes left
    Refill t{fields, fields.size(), f.duplicates.begin(n), false};
    std::uint32_t i = 0;
    while (i < n && read_field(f, t, i, depth)) ++i;
    f.duplicates.end(t.seen);
    detail::end_refill(out, i, t.renamed);
    return i == n;
}

bool read_message(Frame& f, Message& m) {
    Reader& r = f.r;
    std::uint32_t n;
    if (!r.array(n)) return false;
    if (n < 2) return r.fail(Error::BadValue);
    std::int64_t kind, id;
    if (!r.integer(kind)) return false;
    std::uint32_t arity = 0;
    switch (kind) {
        case static_cast<int>(Kind::Call): arity = 7; break;
        case static_cast<int>(Kind::Reply): arity = 4; break;
        case static_cast<int>(Kind::Raised): arity = 3; break;
        case static_cast<int>(Kind::Probe): arity = 4; break;
        default: return r.fail(Error::BadTag);
    }
    if (n != arity) return r.fail(Error::BadValue);
    m.kind = static_cast<Kind>(kind);
    if (!r.integer_in(0, std::numeric_limits<std::uint32_t>::max(), id)) return false;
    m.id = static_cast<std::uint32_t>(id);
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    std::int64_t v;
    switch (m.kind) {
        case Kind::Call:
            return r.str(m.class_name) && r.str(m.service_name) && read_tuple(f, m.request, 1) &&
                   read_tuple(f, m.context, 1) && read_tuple(f, m.reply, 1);
        case Kind::Reply:
            if (!r.integer_in(lo, hi, v)) return false;
            m.status = static_cast<std::int32_t>(v);
            return read_tuple(f, m.reply, 1);
        case Kind::Raised:
            if (!r.integer_in(lo, hi, v)) return false;
            m.status = static_cast<std::int32_t>(v);
            return true;
        case Kind::Probe: return r.str(m.class_name) && r.str(m.service_name);
    }
    return false;
}

}  // namespace

namespace {

// An empty tuple with an empty class name, whose fields stay as spare
// fields for the next decoding into it.
void empty(Tuple& t) {
    t.clear();
    t.set_class_name(Symbol());
}

// An empty message that keeps the storage of its texts and tuples.
void clear(Message& m) {
    m.kind = Kind::Call;
    m.id = 0;
    m.class_name.clear();
    m.service_name.clear();
    m.status = 0;
    empty(m.request);
    empty(m.context);
    empty(m.reply);
}

}  // namespace

namespace {

void decode_from(const std::uint8_t* payload, std::size_t size, Decoded& d, const FrameBytes* frame) {
    clear(d.message);
    d.error = Error::None;
    d.offset = 0;
    d.misaligned = 0;
    d.referred = false;
    if (size > kMaxFrameBytes) {
        d.error = Error::Oversize;
        return;
    }
    Reader r(payload, size);
    Frame f{r, Duplicates(d.scratch), frame, d};
    if (read_message(f, d.message) && r.left() != 0) r.fail(Error::TrailingBytes);
    d.error = r.error();
    d.offset = r.offset();
    if (d.error != Error::None) clear(d.message);  // nothing half-built leaves here
}

}  // namespace

void decode(const std::uint8_t* payload, std::size_t size, Decoded& d) { decode_from(payload, size, d, nullptr); }

void decode(const std::uint8_t* payload, std::size_t size, Decoded& d, const FrameBytes& frame) {
    decode_from(payload, size, d, &frame);
}

Decoded decode(const std::uint8_t* payload, std::size_t size) {
    Decoded d;
    decode(payload, size, d);
    return d;
}

namespace {

std::int32_t call_frame(std::vector<std::uint8_t>& out, std::vector<GatheredFrame::Part>* parts, std::uint32_t id,
                        const std::string& class_name, const std::string& service_name, const Tuple& request,
                        const Tuple& context, const Tuple& reply) {
    return encode_frame(out, parts, [&](Encoder& e) {
        e.pk().pack_array(7);
        e.pk().pack_uint8(static_cast<std::uint8_t>(Kind::Call));
        e.pk().pack_uint32(id);
        e.str(class_name);
        e.str(service_name);
        e.tuple(request, 1);
        if (!e.failed()) e.tuple(context, 1);
        if (!e.failed()) e.tuple(reply, 1);
    });
}

std::int32_t reply_frame(std::vector<std::uint8_t>& out, std::vector<GatheredFrame::Part>* parts, std::uint32_t id,
                         std::int32_t status, const Tuple& reply) {
    return encode_frame(out, parts, [&](Encoder& e) {
        e.pk().pack_array(4);
        e.pk().pack_uint8(static_cast<std::uint8_t>(Kind::Reply));
        e.pk().pack_uint32(id);
        e.int32(status);
        e.tuple(reply, 1);
    });
}

}  // namespace

std::int32_t encode_call(std::vector<std::uint8_t>& out, std::uint32_t id, const std::string& class_name,
                         const std::string& service_name, const Tuple& request, const Tuple& context,
                         const Tuple& reply) {
    return call_frame(out, nullptr, id, class_name, service_name, request, context, reply);
}

std::int32_t encode_call(GatheredFrame& out, std::uint32_t id, const std::string& class_name,
                         const std::string& service_name, const Tuple& request, const Tuple& context,
                         const Tuple& reply) {
    return call_frame(out.bytes, &out.parts, id, class_name, service_name, request, context, reply);
}

std::int32_t encode_probe(std::vector<std::uint8_t>& out, std::uint32_t id, const std::string& class_name,
                          const std::string& service_name) {
    return encode_frame(out, nullptr, [&](Encoder& e) {
        e.pk().pack_array(4);
        e.pk().pack_uint8(static_cast<std::uint8_t>(Kind::Probe));
        e.pk().pack_uint32(id);
        e.str(class_name);
        e.str(service_name);
    });
}

std::int32_t encode_reply(std::vector<std::uint8_t>& out, std::uint32_t id, std::int32_t status,
                          const Tuple& reply) {
    return reply_frame(out, nullptr, id, status, reply);
}

std::int32_t encode_reply(GatheredFrame& out, std::uint32_t id, std::int32_t status, const Tuple& reply) {
    return reply_frame(out.bytes, &out.parts, id, status, reply);
}

std::int32_t encode_raised(std::vector<std::uint8_t>& out, std::uint32_t id, std::int32_t code) {
    return encode_frame(out, nullptr, [&](Encoder& e) {
        e.pk().pack_array(3);
        e.pk().pack_uint8(static_cast<std::uint8_t>(Kind::Raised));
        e.pk().pack_uint32(id);
        e.int32(code);
    });
}

std::vector<std::uint8_t> GatheredFrame::flat() const {
    std::vector<std::uint8_t> f;
    f.reserve(size());
    std::size_t at = 0;
    for (const Part& p : parts) {
        f.insert(f.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(p.at));
        f.insert(f.end(), p.data, p.data + p.size);
        at = p.at;
    }
    f.insert(f.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    return f;
}

}  // namespace net
}  // namespace corvane
