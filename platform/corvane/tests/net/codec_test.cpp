// The frame codec on its own: round trips, the documented layout read back
// by an independent MessagePack reader, and rejection of malformed input.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <msgpack.hpp>

#include "codec.h"
#include "corvane/corvane.h"
#include "frames.h"
#include "support.h"

using namespace corvane;
using namespace corvane::net;
using namespace nettest;

namespace {

Tuple nested_tuple(int levels) {
    Tuple t("test.Level");
    for (int i = 1; i < levels; ++i) {
        Tuple outer("test.Level");
        outer.set_tuple("child", t);
        t = outer;
    }
    return t;
}

Bytes encoded_call(const Tuple& request) {
    Bytes frame;
    EXPECT_EQ(encode_call(frame, 5, "test.Echo", "echo", request, Tuple(), Tuple()), 0);
    return payload_of(frame);
}

// Names f0, f1, ... of `count` fields.
std::vector<std::string> numbered_names(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) names.push_back("f" + std::to_string(i));
    return names;
}

// A tuple of class `cls` with an int field of each name, its value its
// place; with `bad_tag` the last field has a tag no field has.
void pack_int_tuple(Packer& pk, const char* cls, const std::vector<std::string>& names, bool bad_tag = false) {
    pk.pack_array(2);
    str(pk, cls);
    pk.pack_array(static_cast<std::uint32_t>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        pk.pack_array(3);
        str(pk, names[i]);
        pk.pack_int(bad_tag && i + 1 == names.size() ? 99 : 1);
        pk.pack_int(static_cast<int>(i));
    }
}

}  // namespace

// ---- round trips -------------------------------------------------------------

TEST(CodecRoundTrip, CallCarriesEveryValueTypeExactly) {
    const Tuple request = nettest::all_values("client");
    Tuple context("corvane.SessionContext");
    context.set_astring("class", AString("test.Client"));
    Tuple reply_before("test.ReplyBefore");
    reply_before.set_int("kept", 3);

    Bytes frame;
    ASSERT_EQ(encode_call(frame, 0xfffffffeu, "com.example.Some.Class", "svc", request, context, reply_before), 0);
    std::uint32_t length = 0;
    ASSERT_EQ(frame_length(frame.data(), length), Error::None);
    ASSERT_EQ(length, frame.size() - kHeaderBytes);

    const Decoded d = decode_bytes(payload_of(frame));
    ASSERT_EQ(d.error, Error::None) << error_name(d.error) << " at " << d.offset;
    EXPECT_EQ(d.message.kind, Kind::Call);
    EXPECT_EQ(d.message.id, 0xfffffffeu);
    EXPECT_EQ(d.message.class_name, "com.example.Some.Class");
    EXPECT_EQ(d.message.service_name, "svc");
    EXPECT_EQ(d.message.request, request) << d.message.request.to_string();
    EXPECT_EQ(d.message.context, context);
    EXPECT_EQ(d.message.reply, reply_before);

    // Sent by reference, received as values.
    for (std::size_t i = 0; i < d.message.request.field_count(); ++i)
        EXPECT_FALSE(d.message.request.field_is_ref(i)) << d.message.request.field_name(i).str();
    // The NaN payload survives: operator== compares doubles bit for bit, so
    // check that it is not trivially true for different NaNs.
    Tuple other_nan(request);
    double nan2;
    const uint64_t bits = 0x7ff8000000000001ull;
    std::memcpy(&nan2, &bits, sizeof nan2);
    other_nan.set_double("nan", nan2);
    EXPECT_NE(d.message.request, other_nan);
}

TEST(CodecRoundTrip, ReplyRaisedAndProbe) {
    struct Case {
        const char* name;
        std::function<int32_t(Bytes&)> encode;
        Kind kind;
        int32_t status;
        Tuple reply;
        std::string class_name, service_name;
    };
    const Tuple values = nettest::all_values("server");
    const Case cases[] = {
        {"reply", [&](Bytes& b) { return encode_reply(b, 9, -1004, values); }, Kind::Reply, -1004, values, "", ""},
        {"reply, empty tuple", [](Bytes& b) { return encode_reply(b, 9, 0, Tuple()); }, Kind::Reply, 0, Tuple(), "", ""},
        {"raised", [](Bytes& b) { return encode_raised(b, 9, -1002); }, Kind::Raised, -1002, Tuple(), "", ""},
        {"probe", [](Bytes& b) { return encode_probe(b, 9, "a.B", "c"); }, Kind::Probe, 0, Tuple(), "a.B", "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes frame;
        ASSERT_EQ(c.encode(frame), 0);
        const Decoded d = decode_bytes(payload_of(frame));
        ASSERT_EQ(d.error, Error::None) << error_name(d.error);
        EXPECT_EQ(d.message.kind, c.kind);
        EXPECT_EQ(d.message.id, 9u);
        EXPECT_EQ(d.message.status, c.status);
        EXPECT_EQ(d.message.reply, c.reply);
        EXPECT_EQ(d.message.class_name, c.class_name);
        EXPECT_EQ(d.message.service_name, c.service_name);
    }
}

TEST(CodecRoundTrip, EncodersAppendWholeFrames) {
    Bytes frames;
    ASSERT_EQ(encode_raised(frames, 1, -1), 0);
    const std::size_t first = frames.size();
    ASSERT_EQ(encode_reply(frames, 2, 3, nettest::all_values("x")), 0);
    std::uint32_t length = 0;
    ASSERT_EQ(frame_length(frames.data() + first, length), Error::None);
    EXPECT_EQ(first + kHeaderBytes + length, frames.size());
    const Decoded d = decode(frames.data() + first + kHeaderBytes, length);
    ASSERT_EQ(d.error, Error::None);
    EXPECT_EQ(d.message.id, 2u);
}

// One message decoded after another into the same place reads as if each
// were decoded alone, also after a frame that failed.
TEST(CodecRoundTrip, DecodingIntoOneMessageReadsEachFrameWhole) {
    Tuple request = nettest::all_values("client");
    Bytes call, reply, raised;
    ASSERT_EQ(encode_call(call, 5, "test.Service.With.A.Long.Class", "a_long_service_name", request,
                          Tuple("ctx"), Tuple()), 0);
    ASSERT_EQ(encode_reply(reply, 6, 1, nettest::all_values("back")), 0);
    ASSERT_EQ(encode_raised(raised, 7, -3), 0);
    const struct {
        const Bytes* frame;
        std::size_t cut;  // bytes left off the end: a failing frame
    } sequence[] = {{&call, 0}, {&reply, 0}, {&call, 3}, {&raised, 0}, {&call, 0}, {&reply, 0}};
    Decoded reused;
    for (const auto& step : sequence) {
        const std::uint8_t* payload = step.frame->data() + kHeaderBytes;
        const std::size_t size = step.frame->size() - kHeaderBytes - step.cut;
        const Decoded alone = decode(payload, size);
        decode(payload, size, reused);
        EXPECT_EQ(reused.error, alone.error);
        EXPECT_EQ(reused.offset, alone.offset);
        EXPECT_EQ(reused.message.kind, alone.message.kind);
        EXPECT_EQ(reused.message.id, alone.message.id);
        EXPECT_EQ(reused.message.status, alone.message.status);
        EXPECT_EQ(reused.message.class_name, alone.message.class_name);
        EXPECT_EQ(reused.message.service_name, alone.message.service_name);
        EXPECT_EQ(reused.message.request, alone.message.request);
        EXPECT_EQ(reused.message.context, alone.message.context);
        EXPECT_EQ(reused.message.reply, alone.message.reply);
    }
}

// A large array decoded from a frame's buffer refers to its counts there
// when they lie aligned; a misaligned one is copied and its offset
// reported, as are arrays below the size, or decoded from bytes with no
// buffer named. Each reads as sent, also once the buffer's other holder has
// written into a copy of its own and let go, and letting go of the frame
// (or decoding the next one into the same place) frees the buffer again.
TEST(CodecRoundTrip, LargeArraysReferToTheFrameTheyCameIn) {
    struct Case {
        const char* what;
        std::size_t ints;
        std::size_t shift;  // bytes past where the counts would lie aligned
        bool with_buffer;
        bool refers;
    };
    const std::size_t large = kReferredBytes / sizeof(int);
    std::vector<Case> cases = {
        {"large, aligned", large, 0, true, true},
        {"a spectrum, aligned", 8192, 0, true, true},
        {"one short of large", large - 1, 0, true, false},
        {"large, no buffer named", large, 0, false, false},
    };
    for (std::size_t shift = 1; shift < alignof(int); ++shift) cases.push_back({"large, shifted", large, shift, true, false});
    const auto payload_with = [](std::size_t ints) {
        std::vector<int> counts(ints);
        for (std::size_t i = 0; i < counts.size(); ++i) counts[i] = static_cast<int>(i * 40503u) - 7;
        Tuple request("test.Echo.echo");
        request.set_array_int("counts", Array<int>(counts));
        request.set_int("after", 3);
        return std::make_pair(encoded_call(request), counts);
    };
    // The payload `lead` bytes into a buffer of its own.
    const auto buffer_with = [](const Bytes& payload, std::size_t lead) {
        std::vector<std::uint8_t> bytes(lead + payload.size());
        std::memcpy(bytes.data() + lead, payload.data(), payload.size());
        return FrameBytes(std::move(bytes));
    };
    // Every case's counts lie as far into its payload (one form of bin
    // header): a first decode tells how far past alignment.
    Decoded probe;
    const FrameBytes at_start = buffer_with(payload_with(large).first, 0);
    decode(at_start.get()->data(), at_start.size(), probe, at_start);
    ASSERT_EQ(probe.error, Error::None);
    const std::size_t aligned_lead = (alignof(int) - probe.misaligned) % alignof(int);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", shift " + std::to_string(c.shift));
        const auto [payload, counts] = payload_with(c.ints);
        const std::size_t lead = aligned_lead + c.shift;
        FrameBytes frame = buffer_with(payload, lead);
        const std::uint8_t* in = frame.get()->data();
        Decoded d;
        if (c.with_buffer) decode(in + lead, payload.size(), d, frame);
        else decode(in + lead, payload.size(), d);
        ASSERT_EQ(d.error, Error::None);
        Array<int> got;
        ASSERT_TRUE(d.message.request.get_array_int("counts", got));
        EXPECT_EQ(got.refers_to_frame(), c.refers);
        EXPECT_EQ(d.referred, c.refers);
        EXPECT_EQ(d.misaligned, c.with_buffer && c.ints >= large ? c.shift : 0);
        const auto* first = reinterpret_cast<const std::uint8_t*>(std::as_const(got).data());
        EXPECT_EQ(first >= in && first < in + frame.size(), c.refers);
        EXPECT_EQ(frame.shared(), c.refers);
        frame.own()[lead] ^= 0xff;  // a copy of its own: the arrays keep what they refer to
        frame = FrameBytes();
        EXPECT_EQ(std::vector<int>(got.begin(), got.end()), counts);
        EXPECT_EQ(d.message.request.get_int("after", 0), 3);
    }

    // Letting go of the frame, or decoding the next frame into the same
    // place, leaves the buffer to its holder alone.
    const Bytes payload = payload_with(large).first;
    FrameBytes first = buffer_with(payload, aligned_lead);
    FrameBytes second = buffer_with(payload, aligned_lead);
    Decoded d;
    decode(first.get()->data() + aligned_lead, payload.size(), d, first);
    ASSERT_TRUE(first.shared());
    decode(second.get()->data() + aligned_lead, payload.size(), d, second);
    EXPECT_FALSE(first.shared());
    ASSERT_TRUE(second.shared());
    detail::let_go_of_frames(d.message.request);
    EXPECT_FALSE(second.shared());
    EXPECT_EQ(d.message.request.field_count(), 2u);
}

// Replies of changing shapes decoded one after another into one place (the
// storage of each is reused by the next): each reads as if decoded alone.
TEST(CodecRoundTrip, DecodingIntoOneMessageReadsEveryShapeWhole) {
    auto with = [](const char* cls, const std::function<void(Tuple&)>& fill) {
        Tuple t(cls);
        fill(t);
        return t;
    };
    Tuple element("test.Element");
    element.set_int("id", 1);
    element.set_astring("name", AString(std::string(40, 'n').c_str()));
    Tuple other("test.Elemenu");  // names of the same lengths as element's, other bytes
    other.set_int("ie", 2);
    other.set_astring("name", "m");
    const Tuple full = nettest::all_values("full");
    const Tuple shapes[] = {
        full,
        full,
        with("test.Fewer", [&](Tuple& t) { t.set_int("i", 3); }),
        with("test.Retyped", [&](Tuple& t) {  // the names of `full` with other types
            for (std::size_t k = 0; k < full.field_count(); ++k) t.set_astring(full.field_name(k), "retyped");
        }),
        full,
        with("test.Lists", [&](Tuple& t) {
            t.set_list_tuple("list", List<Tuple>{element, element, element});
            t.set_list_astring("texts", List<AString>{"a", AString(std::string(64, 'b').c_str()), "c"});
            t.set_array_int("counts", Array<int>(std::vector<int>(1000, 9)));
        }),
        with("test.Lists", [&](Tuple& t) {
            t.set_list_tuple("list", List<Tuple>{Tuple("test.Other")});
            t.set_list_astring("texts", List<AString>{"z"});
            t.set_array_int("counts", Array<int>{1});
        }),
        with("test.Lists", [&](Tuple& t) {
            t.set_list_tuple("list", List<Tuple>{element, element, element, element});
            t.set_list_astring("texts", List<AString>{});
            t.set_array_int("counts", Array<int>{});
        }),
        Tuple(),
        full,
        // Names of the same length as the ones before at the same place,
        // other bytes: the class, a field, and list elements that alternate.
        with("test.Listz", [&](Tuple& t) {
            t.set_list_tuple("list", List<Tuple>{element, other, element, other});
            t.set_list_astring("textz", List<AString>{"a"});
            t.set_array_int("counts", Array<int>{1, 2});
        }),
        with("test.Listz", [&](Tuple& t) {
            t.set_list_tuple("list", List<Tuple>{other, element, other, element});
            t.set_list_astring("textz", List<AString>{"a"});
            t.set_array_int("countz", Array<int>{1, 2});
        }),
    };
    Decoded reused;
    for (std::size_t i = 0; i < sizeof shapes / sizeof shapes[0]; ++i) {
        SCOPED_TRACE(i);
        Bytes frame;
        ASSERT_EQ(encode_reply(frame, static_cast<std::uint32_t>(i), 1, shapes[i]), 0);
        decode(frame.data() + kHeaderBytes, frame.size() - kHeaderBytes, reused);
        ASSERT_EQ(reused.error, Error::None) << error_name(reused.error) << " at " << reused.offset;
        EXPECT_EQ(reused.message.reply, shapes[i]) << reused.message.reply.to_string();
        // A frame that fails part-way leaves nothing, and the next reads whole.
        decode(frame.data() + kHeaderBytes, frame.size() - kHeaderBytes - 1, reused);
        EXPECT_NE(reused.error, Error::None);
        EXPECT_EQ(reused.message.reply, Tuple());
    }
}

// A tuple decoded again in the shape it had, at the top of a message or
// nested, finds each of its fields by name in any order of reading.
TEST(CodecRoundTrip, ATupleRefilledInItsShapeFindsEveryFieldByName) {
    Tuple inner("test.Inner");
    for (const char* name : {"a", "b", "c"}) inner.set_int(name, name[0]);
    Tuple reply("test.Outer");
    for (const char* name : {"x", "y", "z"}) reply.set_int(name, name[0]);
    reply.set_tuple("inner", inner);
    Bytes frame;
    ASSERT_EQ(encode_reply(frame, 1, 0, reply), 0);
    Decoded reused;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        decode(frame.data() + kHeaderBytes, frame.size() - kHeaderBytes, reused);
        ASSERT_EQ(reused.error, Error::None);
        const Tuple& got = reused.message.reply;
        for (const char* name : {"z", "x", "y"}) EXPECT_EQ(got.get_int(name, 0), name[0]) << name;
        const Tuple* nested = nullptr;
        ASSERT_TRUE(got.get_tuple("inner", nested));
        for (const char* name : {"c", "a", "b"}) EXPECT_EQ(nested->get_int(name, 0), name[0]) << name;
    }
}

// A name received where the frame before had one of the same length is
// read as sent, wherever the two differ: a field's name and a class name,
// short and long.
TEST(CodecRoundTrip, ANameLikeTheOneBeforeIsReadAsSent) {
    for (const std::size_t length : {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 24, 31, 32, 33, 40, 63, 64, 65, 100}) {
        const std::string before(length, 'a');
        for (std::size_t at = 0; at < length; ++at) {
            SCOPED_TRACE(std::to_string(length) + " bytes, differing at " + std::to_string(at));
            std::string after = before;
            after[at] = 'b';
            Tuple first(before.c_str()), second(after.c_str());
            first.set_int(before.c_str(), 1);
            second.set_int(after.c_str(), 2);
            Decoded reused;
            const Bytes a = encoded_call(first), b = encoded_call(second);
            decode(a.data(), a.size(), reused);
            decode(b.data(), b.size(), reused);
            ASSERT_EQ(reused.error, Error::None);
            EXPECT_EQ(reused.message.request, second);
        }
    }
}

// A tuple refilled in the shape it had takes its old names again without a
// look in the name cache; a second field of one name is still refused,
// found by a scan in a small tuple and through the table in a large one.
TEST(CodecRoundTrip, RefilledTuplesStillRefuseASecondFieldOfOneName) {
    auto request_of = [](const std::vector<std::string>& names) {
        return call_with([&](Packer& pk) { pack_int_tuple(pk, "c", names); });
    };
    for (const std::size_t count : {std::size_t(2), std::size_t(40)}) {
        SCOPED_TRACE(count);
        const std::vector<std::string> names = numbered_names(count);
        const Bytes good = request_of(names);
        // The last name first as well (at the last place it is the old
        // name), and the first name last as well (every name before it is
        // the old one).
        std::vector<std::string> last_first = names, first_last = names;
        last_first[0] = names.back();
        first_last.back() = names[0];
        for (const auto* twice : {&last_first, &first_last}) {
            const Bytes bad = request_of(*twice);
            Decoded reused;
            decode(good.data(), good.size(), reused);
            ASSERT_EQ(reused.error, Error::None);
            decode(bad.data(), bad.size(), reused);
            EXPECT_EQ(reused.error, Error::BadValue) << error_name(reused.error);
            EXPECT_EQ(reused.message.request.field_count(), 0u);
            decode(good.data(), good.size(), reused);
            ASSERT_EQ(reused.error, Error::None);
            EXPECT_EQ(reused.message.request, decode(good.data(), good.size()).message.request);
        }
    }
}

// A frame that fails part-way through a nested tuple leaves it only the
// fields it read whole: the names the next frame takes again without a
// check were all checked, and a second field of one name is refused there
// too, in a small tuple and in a large one.
TEST(CodecRoundTrip, AFrameThatFailsInsideATupleLeavesItNoUncheckedName) {
    // A request {"list": [element]}, the element's fields named as given;
    // with `bad_tag` the last field has a tag no field has.
    auto request_of = [](const std::vector<std::string>& names, bool bad_tag) {
        return call_with([&](Packer& pk) {
            pk.pack_array(2);
            str(pk, "c");
            pk.pack_array(1);
            pk.pack_array(3);
            str(pk, "list");
            pk.pack_int(static_cast<int>(Type::TupleList));
            pk.pack_array(1);
            pack_int_tuple(pk, "e", names, bad_tag);
        });
    };
    for (const std::size_t count : {std::size_t(2), std::size_t(40)}) {
        SCOPED_TRACE(count);
        const std::vector<std::string> names = numbered_names(count);
        // The last name first as well; the failing frame has all but the
        // last of those names, and a field of another name that fails.
        std::vector<std::string> last_first = names, failing_names;
        last_first[0] = names.back();
        failing_names = last_first;
        failing_names.back() = "other";
        const Bytes good = request_of(names, false);
        const Bytes failing = request_of(failing_names, true);
        const Bytes twice = request_of(last_first, false);
        Decoded reused;
        decode(good.data(), good.size(), reused);
        ASSERT_EQ(reused.error, Error::None);
        decode(failing.data(), failing.size(), reused);
        ASSERT_EQ(reused.error, Error::BadTag) << error_name(reused.error);
        decode(twice.data(), twice.size(), reused);
        EXPECT_EQ(reused.error, Error::BadValue) << error_name(reused.error);
        decode(good.data(), good.size(), reused);
        ASSERT_EQ(reused.error, Error::None);
        EXPECT_EQ(reused.message.request, decode(good.data(), good.size()).message.request);
    }
}

// ---- the documented layout -----------------------------------------------------

// docs/wire-format.md, read back with msgpack-c's own unpacker.
TEST(CodecLayout, MatchesTheDocument) {
    Tuple request("test.Layout");
    request.set_int("i", -7);
    request.set_double("d", 0.25);
    request.set_bool("b", true);
    request.set_astring("s", AString("text"));
    request.set_time_period("p", TimePeriod(3, 4, true));
    request.set_time_date("e", TimeDate());
    request.set_time_date("t", TimeDate(86400));
    Tuple sub("test.Sub");
    request.set_tuple("u", sub);
    request.set_list_tuple("lt", List<Tuple>{sub});
    request.set_list_astring("ls", List<AString>{AString("x")});
    request.set_array_int("a", Array<int>{1, -2});

    Bytes frame;
    ASSERT_EQ(encode_call(frame, 42, "cls", "svc", request, Tuple(), Tuple()), 0);
    // Big-endian length prefix.
    const std::size_t n = frame.size() - 4;
    EXPECT_EQ(frame[0], (n >> 24) & 0xff);
    EXPECT_EQ(frame[1], (n >> 16) & 0xff);
    EXPECT_EQ(frame[2], (n >> 8) & 0xff);
    EXPECT_EQ(frame[3], n & 0xff);

    const msgpack::object_handle h =
        msgpack::unpack(reinterpret_cast<const char*>(frame.data()) + 4, frame.size() - 4);
    const msgpack::object& top = h.get();
    ASSERT_EQ(top.type, msgpack::type::ARRAY);
    ASSERT_EQ(top.via.array.size, 7u);
    const msgpack::object* m = top.via.array.ptr;
    EXPECT_EQ(m[0].as<int>(), 1);
    EXPECT_EQ(m[1].as<unsigned>(), 42u);
    EXPECT_EQ(m[2].as<std::string>(), "cls");
    EXPECT_EQ(m[3].as<std::string>(), "svc");

    const msgpack::object& tuple = m[4];
    ASSERT_EQ(tuple.type, msgpack::type::ARRAY);
    ASSERT_EQ(tuple.via.array.size, 2u);
    EXPECT_EQ(tuple.via.array.ptr[0].as<std::string>(), "test.Layout");
    const msgpack::object& fields = tuple.via.array.ptr[1];
    ASSERT_EQ(fields.type, msgpack::type::ARRAY);
    ASSERT_EQ(fields.via.array.size, request.field_count());

    struct Want {
        const char* name;
        int tag;
        msgpack::type::object_type type;
    };
    const Want want[] = {
        {"i", 1, msgpack::type::NEGATIVE_INTEGER}, {"d", 2, msgpack::type::FLOAT64},
        {"b", 3, msgpack::type::BOOLEAN},          {"s", 4, msgpack::type::STR},
        {"p", 5, msgpack::type::ARRAY},            {"e", 6, msgpack::type::NIL},
        {"t", 6, msgpack::type::POSITIVE_INTEGER}, {"u", 7, msgpack::type::ARRAY},
        {"lt", 8, msgpack::type::ARRAY},           {"ls", 9, msgpack::type::ARRAY},
        {"a", 10, msgpack::type::BIN},
    };
    for (std::size_t i = 0; i < fields.via.array.size; ++i) {
        SCOPED_TRACE(want[i].name);
        const msgpack::object& f = fields.via.array.ptr[i];
        ASSERT_EQ(f.type, msgpack::type::ARRAY);
        ASSERT_EQ(f.via.array.size, 3u);
        EXPECT_EQ(f.via.array.ptr[0].as<std::string>(), want[i].name);
        EXPECT_EQ(f.via.array.ptr[1].as<int>(), want[i].tag);
        EXPECT_EQ(f.via.array.ptr[2].type, want[i].type);
    }
    const msgpack::object* v = fields.via.array.ptr;
    EXPECT_EQ(v[0].via.array.ptr[2].as<int>(), -7);
    EXPECT_EQ(v[1].via.array.ptr[2].as<double>(), 0.25);
    const msgpack::object& period = v[4].via.array.ptr[2];
    ASSERT_EQ(period.via.array.size, 3u);
    EXPECT_EQ(period.via.array.ptr[0].as<int64_t>(), 3);
    EXPECT_EQ(period.via.array.ptr[1].as<int64_t>(), 4);
    EXPECT_EQ(period.via.array.ptr[2].as<bool>(), true);
    EXPECT_EQ(v[6].via.array.ptr[2].as<int64_t>(), 86400);
    EXPECT_EQ(v[7].via.array.ptr[2].via.array.ptr[0].as<std::string>(), "test.Sub");
    EXPECT_EQ(v[8].via.array.ptr[2].via.array.size, 1u);
    EXPECT_EQ(v[9].via.array.ptr[2].via.array.ptr[0].as<std::string>(), "x");
    // Array of int: 32-bit little-endian two's complement, 4 bytes each.
    const msgpack::object& a = v[10].via.array.ptr[2];
    ASSERT_EQ(a.via.bin.size, 8u);
    const unsigned char want_bytes[] = {1, 0, 0, 0, 0xfe, 0xff, 0xff, 0xff};
    EXPECT_EQ(std::memcmp(a.via.bin.ptr, want_bytes, 8), 0);
}

// The example frames of docs/wire-format.md, byte for byte.
TEST(CodecLayout, DocumentExampleBytes) {
    Tuple request("demo.Echo.hi");
    request.set_int("n", 5);
    Bytes call;
    ASSERT_EQ(encode_call(call, 1, "demo.Echo", "echo", request, Tuple(), Tuple()), 0);
    const Bytes want_call{0x00, 0x00, 0x00, 0x2c, 0x97, 0x01, 0x01,
                          0xa9, 'd', 'e', 'm', 'o', '.', 'E', 'c', 'h', 'o',
                          0xa4, 'e', 'c', 'h', 'o',
                          0x92, 0xac, 'd', 'e', 'm', 'o', '.', 'E', 'c', 'h', 'o', '.', 'h', 'i',
                          0x91, 0x93, 0xa1, 'n', 0x01, 0x05,
                          0x92, 0xa0, 0x90,
                          0x92, 0xa0, 0x90};
    EXPECT_EQ(call, want_call);

    Tuple reply;
    reply.set_bool("ok", true);
    Bytes answer;
    ASSERT_EQ(encode_reply(answer, 1, 0, reply), 0);
    const Bytes want_answer{0x00, 0x00, 0x00, 0x0d, 0x94, 0x02, 0x01, 0x00,
                            0x92, 0xa0, 0x91, 0x93, 0xa2, 'o', 'k', 0x03, 0xc3};
    EXPECT_EQ(answer, want_answer);
}

// Integers go out in their smallest form, as msgpack-c's packer writes
// them: a field's value, a reply's status and a raised code, at the edges
// of every form.
TEST(CodecLayout, IntegersTakeTheirSmallestForm) {
    const std::int32_t values[] = {0, 1, 127, 128, 255, 256, 65535, 65536, 2147483647,
                                   -1, -32, -33, -128, -129, -32768, -32769, -2147483647 - 1};
    for (const std::int32_t v : values) {
        SCOPED_TRACE(v);
        Tuple request("test.Echo.echo");
        request.set_int("f", v);
        EXPECT_EQ(encoded_call(request), call_with_field(1, [&](Packer& pk) { pk.pack_int32(v); }));
        // A reply (with its empty tuple) and a raised code, as msgpack-c packs them.
        auto packed = [&](Kind kind, bool with_tuple) {
            msgpack::sbuffer b;
            Packer pk(b);
            pk.pack_array(with_tuple ? 4 : 3);
            pk.pack_uint8(static_cast<std::uint8_t>(kind));
            pk.pack_uint32(7);
            pk.pack_int32(v);
            if (with_tuple) empty_tuple(pk);
            return to_bytes(b);
        };
        Bytes reply, raised;
        ASSERT_EQ(encode_reply(reply, 7, v, Tuple()), 0);
        ASSERT_EQ(encode_raised(raised, 7, v), 0);
        EXPECT_EQ(payload_of(reply), packed(Kind::Reply, true));
        EXPECT_EQ(payload_of(raised), packed(Kind::Raised, false));
    }
    // The 64-bit integers of periods and dates, on both sides of every
    // form's edge and of the 32-bit range.
    const std::int64_t wide[] = {0, 127, 128, 65535, 65536, 2147483647, 2147483648ll, 4294967295ll, 4294967296ll,
                                 -32, -33, -32768, -32769, -2147483647 - 1, -2147483649ll,
                                 std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()};
    for (const std::int64_t v : wide) {
        SCOPED_TRACE(v);
        Tuple period("test.Echo.echo");
        period.set_time_period("f", TimePeriod(v, -v / 2, true));
        EXPECT_EQ(encoded_call(period), call_with_field(5, [&](Packer& pk) {
                      pk.pack_array(3);
                      pk.pack_int64(v);
                      pk.pack_int64(-v / 2);
                      pk.pack_true();
                  }));
        Tuple date("test.Echo.echo");
        date.set_time_date("f", TimeDate(v));
        EXPECT_EQ(encoded_call(date), call_with_field(6, [&](Packer& pk) { pk.pack_int64(v); }));
    }
}

// msgpack-c's packer writing a tuple of the kinds below: the reference
// the encoder's own counts, texts and arrays are held to.
void pack_reference(Packer& pk, const Tuple& t) {
    pk.pack_array(2);
    str(pk, t.class_name().str());
    pk.pack_array(static_cast<std::uint32_t>(t.field_count()));
    for (std::size_t i = 0; i < t.field_count(); ++i) {
        const Symbol& name = t.field_name(i);
        const Type type = t.field_type(i);
        pk.pack_array(3);
        str(pk, name.str());
        pk.pack_uint8(static_cast<std::uint8_t>(type));
        switch (type) {
            case Type::Int: pk.pack_int32(t.get_int(name, 0)); break;
            case Type::Bool:
                if (t.get_bool(name, false)) pk.pack_true();
                else pk.pack_false();
                break;
            case Type::String: {
                AString v;
                t.get_astring(name, v);
                str(pk, v.str());
                break;
            }
            case Type::StringList: {
                List<AString> v;
                t.get_list_astring(name, v);
                pk.pack_array(static_cast<std::uint32_t>(v.size()));
                for (const AString& e : v) str(pk, e.str());
                break;
            }
            case Type::IntArray: {
                Array<int> v;
                t.get_array_int(name, v);
                pk.pack_bin(static_cast<std::uint32_t>(v.size() * 4));
                pk.pack_bin_body(reinterpret_cast<const char*>(v.data()), static_cast<std::uint32_t>(v.size() * 4));
                break;
            }
            case Type::TupleList: {
                List<Tuple> v;
                t.get_list_tuple(name, v);
                pk.pack_array(static_cast<std::uint32_t>(v.size()));
                for (const Tuple& e : v) pack_reference(pk, e);
                break;
            }
            default: FAIL() << "no reference form for " << type_name(type);
        }
    }
}

// Counts, texts and arrays go out in the forms msgpack-c's packer gives
// them, at the edges of every form: a call is byte for byte the one
// msgpack-c packs from the same tuple.
TEST(CodecLayout, CountsTextsAndArraysTakeThePackersForms) {
    auto texts = [](std::size_t count) {
        List<AString> l;
        for (std::size_t i = 0; i < count; ++i) l.append();
        return l;
    };
    auto ints = [](std::size_t count) { return Array<int>(std::vector<int>(count, -7)); };
    auto fields = [](std::size_t count) {
        Tuple t("test.Fields");
        for (std::size_t i = 0; i < count; ++i) t.set_bool(Symbol(("b" + std::to_string(i)).c_str()), i % 2 == 0);
        return t;
    };
    Tuple strings(std::string(32, 'C').c_str());
    for (const std::size_t length : {0, 31, 32, 255, 256, 65535, 65536})
        strings.set_astring(Symbol(("s" + std::to_string(length)).c_str()), AString(std::string(length, 'x').c_str()));
    Tuple lists("test.Lists");
    for (const std::size_t count : {15, 16, 65535, 65536})
        lists.set_list_astring(Symbol(("l" + std::to_string(count)).c_str()), texts(count));
    for (const std::size_t count : {0, 63, 64, 16383, 16384})  // 252, 256, 65532 and 65536 bytes
        lists.set_array_int(Symbol(("a" + std::to_string(count)).c_str()), ints(count));
    Tuple tuples("test.Tuples");
    for (const std::size_t count : {15, 16}) {
        List<Tuple>& list = tuples.set_list_tuple(Symbol(("t" + std::to_string(count)).c_str()));
        for (std::size_t i = 0; i < count; ++i) list.push_back(fields(count));
    }
    std::vector<const Tuple*> cases = {&strings, &lists, &tuples};
    // Class names at the edges of their forms, each early in a frame of its
    // own (where the writer has room for the whole opening), and a tuple
    // whose count of fields takes both bytes of its form.
    std::vector<Tuple> classes;
    for (const std::size_t length : {0, 31, 32, 255, 256}) classes.push_back(Tuple(std::string(length, 'k').c_str()));
    classes.push_back(fields(300));
    // Class names, field names and texts of every short length, no two of
    // their bytes alike: a short copy that puts a byte in the wrong place
    // shows.
    auto spelt = [](std::size_t length, char first) {
        std::string s;
        for (std::size_t i = 0; i < length; ++i) s += static_cast<char>(first + i % 60);
        return s;
    };
    for (std::size_t length = 0; length <= 70; ++length) {
        Tuple t(spelt(length, '!').c_str());
        t.set_astring(Symbol(spelt(length + 1, 'A').c_str()), AString(spelt(length, '#').c_str()));
        classes.push_back(t);
    }
    for (const Tuple& t : classes) cases.push_back(&t);
    for (const Tuple* t : cases) {
        SCOPED_TRACE(t->class_name().str());
        EXPECT_EQ(encoded_call(*t), call_with([&](Packer& pk) { pack_reference(pk, *t); }));
    }
}

// A peer may write integers in any MessagePack width.
TEST(CodecLayout, AcceptsWideIntegerForms) {
    const Bytes b = call_with_field(1, [](Packer& pk) {
        pk.pack_fix_int64(5);  // 0xd3 and eight bytes, not a fixint
    });
    const Decoded d = decode_bytes(b);
    ASSERT_EQ(d.error, Error::None) << error_name(d.error);
    EXPECT_EQ(d.message.request.get_int("f", 0), 5);
}

// ---- malformed input -----------------------------------------------------------

TEST(CodecMalformed, FrameLengthLimits) {
    struct Case {
        std::uint32_t length;
        Error want;
    };
    const Case cases[] = {{0, Error::Oversize}, {1, Error::None}, {kMaxFrameBytes, Error::None},
                          {kMaxFrameBytes + 1, Error::Oversize}, {0xffffffffu, Error::Oversize}};
    for (const Case& c : cases) {
        const std::uint8_t h[4] = {std::uint8_t(c.length >> 24), std::uint8_t(c.length >> 16),
                                   std::uint8_t(c.length >> 8), std::uint8_t(c.length)};
        std::uint32_t got = 0;
        EXPECT_EQ(frame_length(h, got), c.want) << c.length;
        if (c.want == Error::None) {
            EXPECT_EQ(got, c.length);
        }
    }
}

TEST(CodecMalformed, TableOfBadPayloads) {
    auto raw = [](std::initializer_list<int> bytes) {
        Bytes b;
        for (int x : bytes) b.push_back(static_cast<std::uint8_t>(x));
        return b;
    };
    auto with_trailing = [](Bytes b) {
        b.push_back(0xc0);
        return b;
    };
    struct Case {
        const char* name;
        Bytes payload;
        Error want;
    };
    const Case cases[] = {
        {"empty payload", {}, Error::Truncated},
        {"not an array", raw({0xa1, 'x'}), Error::WrongType},
        {"a map", raw({0x81, 0x01, 0x02}), Error::WrongType},
        {"unknown kind", raw({0x92, 0x09, 0x00}), Error::BadTag},
        {"call with six elements", raw({0x96, 0x01, 0x00, 0xa0, 0xa0, 0x92, 0xa0}), Error::BadValue},
        {"negative id", raw({0x93, 0x03, 0xff, 0x00}), Error::BadValue},
        {"status past int32", raw({0x93, 0x03, 0x00, 0xce, 0x80, 0x00, 0x00, 0x00}), Error::BadValue},
        {"nesting 33", call_nested(kMaxNesting + 1), Error::TooDeep},
        {"tag 0", call_with_field(0, [](Packer& pk) { pk.pack_int(1); }), Error::BadTag},
        {"tag 11", call_with_field(11, [](Packer& pk) { pk.pack_int(1); }), Error::BadTag},
        {"int as a string", call_with_field(1, [](Packer& pk) { str(pk, "1"); }), Error::WrongType},
        {"int past int32", call_with_field(1, [](Packer& pk) { pk.pack_int64(1ll << 31); }), Error::BadValue},
        {"double as float32", call_with_field(2, [](Packer& pk) { pk.pack_float(0.5f); }), Error::WrongType},
        {"double as an int", call_with_field(2, [](Packer& pk) { pk.pack_int(1); }), Error::WrongType},
        {"bool as an int", call_with_field(3, [](Packer& pk) { pk.pack_int(1); }), Error::WrongType},
        {"string as bin", call_with_field(4, [](Packer& pk) { pk.pack_bin(1); pk.pack_bin_body("x", 1); }),
         Error::WrongType},
        {"period of two", call_with_field(5, [](Packer& pk) { pk.pack_array(2); pk.pack_int(1); pk.pack_int(2); }),
         Error::BadValue},
        {"period flag as an int",
         call_with_field(5, [](Packer& pk) { pk.pack_array(3); pk.pack_int(1); pk.pack_int(2); pk.pack_int(1); }),
         Error::WrongType},
        {"date as a string", call_with_field(6, [](Packer& pk) { str(pk, "2020"); }), Error::WrongType},
        {"tuple as a string", call_with_field(7, [](Packer& pk) { str(pk, "t"); }), Error::WrongType},
        {"tuple of three", call_with_field(7, [](Packer& pk) { pk.pack_array(3); str(pk, ""); pk.pack_array(0); pk.pack_nil(); }),
         Error::BadValue},
        {"list of ints as tuples", call_with_field(8, [](Packer& pk) { pk.pack_array(1); pk.pack_int(1); }),
         Error::WrongType},
        {"string list holding an int", call_with_field(9, [](Packer& pk) { pk.pack_array(1); pk.pack_int(1); }),
         Error::WrongType},
        {"int array as an array", call_with_field(10, [](Packer& pk) { pk.pack_array(1); pk.pack_int(1); }),
         Error::WrongType},
        {"int array of 5 bytes", call_with_field(10, [](Packer& pk) { pk.pack_bin(5); pk.pack_bin_body("12345", 5); }),
         Error::BadValue},
        {"field count past the end",
         call_with([](Packer& pk) { pk.pack_array(2); str(pk, "c"); pk.pack_array(0xffffffffu); }),
         Error::CountPastEnd},
        {"string length past the end", raw({0x94, 0x04, 0x00, 0xdb, 0xff, 0xff, 0xff, 0xff, 'a'}),
         Error::CountPastEnd},
        {"bin length past the end",
         call_with_field(10, [](Packer& pk) { pk.pack_bin(0x7ffffff0u); }), Error::CountPastEnd},
        {"tuple list count past the end", call_with_field(8, [](Packer& pk) { pk.pack_array(1000000); }),
         Error::CountPastEnd},
        {"string list count past the end", call_with_field(9, [](Packer& pk) { pk.pack_array(70000); }),
         Error::CountPastEnd},
        {"top count past the end", raw({0xdd, 0x00, 0x01, 0x00, 0x00, 0x01}), Error::CountPastEnd},
        {"cut inside a length", raw({0x94, 0x04, 0x00, 0xdb, 0x00}), Error::Truncated},
        {"two fields of one name",
         call_with([](Packer& pk) {
             pk.pack_array(2);
             str(pk, "c");
             pk.pack_array(2);
             for (int i = 0; i < 2; ++i) {
                 pk.pack_array(3);
                 str(pk, "same");
                 pk.pack_int(1);
                 pk.pack_int(i);
             }
         }),
         Error::BadValue},
        // Large tuples find a second name through a table, small ones by a
        // scan; names no code has interned are compared by their text.
        {"two fields of one name among many",
         call_with([](Packer& pk) {
             pk.pack_array(2);
             str(pk, "c");
             pk.pack_array(40);
             for (int i = 0; i < 40; ++i) {
                 pk.pack_array(3);
                 str(pk, i == 39 ? "f7" : "f" + std::to_string(i));
                 pk.pack_int(1);
                 pk.pack_int(i);
             }
         }),
         Error::BadValue},
        {"two fields of one new name among many",
         call_with([](Packer& pk) {
             pk.pack_array(2);
             str(pk, "c");
             pk.pack_array(100);
             for (int i = 0; i < 100; ++i) {
                 pk.pack_array(3);
                 str(pk, i == 99 ? "never.interned.3" : "never.interned." + std::to_string(i));
                 pk.pack_int(1);
                 pk.pack_int(i);
             }
         }),
         Error::BadValue},
        {"more fields than a tuple may hold",
         call_with([](Packer& pk) {
             pk.pack_array(2);
             str(pk, "c");
             pk.pack_array(static_cast<uint32_t>(kMaxFields + 1));
             for (std::size_t i = 0; i <= kMaxFields; ++i) {
                 pk.pack_array(3);
                 str(pk, "f" + std::to_string(i));
                 pk.pack_int(1);
                 pk.pack_int(0);
             }
         }),
         Error::BadValue},
        {"trailing bytes", with_trailing(encoded_call(Tuple("x"))), Error::TrailingBytes},
    };
    for (const Case& c : cases) {
        const Decoded d = decode_bytes(c.payload);
        EXPECT_EQ(d.error, c.want) << c.name << ": got " << error_name(d.error) << " at " << d.offset;
        if (d.error != Error::None) {
            EXPECT_EQ(d.message.request.field_count(), 0u) << c.name;
        }
    }
}

// A reply whose tuple is cut after each of its bytes stops where the step
// it was in stops: a count larger than the bytes left at the count, a
// length or a value cut short where it begins. The openings of a tuple and
// of a field are read as a whole when the bytes left allow it, and must
// fail as their steps one by one do when they do not.
TEST(CodecMalformed, ATupleCutAfterEachByteStopsWhereItsStepDoes) {
    const Bytes reply_prefix = {0x94, 0x02, 0x05, 0x00};
    Bytes long_class = {0x92, 0xd9, 0x20};  // a class name of 32 bytes (str8), one field "id"
    long_class.insert(long_class.end(), 32, 'c');
    long_class.insert(long_class.end(), {0x91, 0x93, 0xa2, 'i', 'd', 0x01, 0x05});
    // A one-byte class name, its one field counted in the three-byte form,
    // with an empty name.
    const Bytes empty_name = {0x92, 0xa1, 'c', 0xdc, 0x00, 0x01, 0x93, 0xa0, 0x01, 0x05};
    // A field name of three bytes.
    const Bytes three_byte_name = {0x92, 0xa1, 'c', 0x91, 0x93, 0xa3, 'a', 'b', 'c', 0x01, 0x05};
    // The cuts from `first` to `last` bytes of the tuple kept, each of which
    // stops with `want` at `at` (in the tuple); together they cover every
    // length from the tuple's first byte to all of it.
    struct Cuts {
        std::size_t first, last;
        Error want;
        std::size_t at;
    };
    struct Case {
        const char* name;
        Bytes tuple;
        std::vector<Cuts> cuts;
    };
    const Case cases[] = {
        {"long class name",
         long_class,
         {{1, 2, Error::CountPastEnd, 1},     // the tuple's two elements
          {3, 34, Error::CountPastEnd, 3},    // the class name's 32 bytes
          {35, 35, Error::Truncated, 35},     // no fields' array
          {36, 36, Error::CountPastEnd, 36},  // one field, no bytes
          {37, 39, Error::CountPastEnd, 37},  // the field's three elements
          {40, 40, Error::Truncated, 40},     // no tag
          {41, 41, Error::Truncated, 41},     // no value
          {42, 42, Error::None, 42}}},
        {"empty field name, three-byte count",
         empty_name,
         {{1, 2, Error::CountPastEnd, 1},
          {3, 3, Error::Truncated, 3},      // no fields' array
          {4, 5, Error::Truncated, 4},      // its count cut
          {6, 6, Error::CountPastEnd, 6},
          {7, 9, Error::CountPastEnd, 7},   // name and tag, but not three elements' worth
          {10, 10, Error::None, 10}}},
        {"field name cut short",
         three_byte_name,
         {{1, 2, Error::CountPastEnd, 1},
          {3, 3, Error::Truncated, 3},
          {4, 4, Error::CountPastEnd, 4},
          {5, 7, Error::CountPastEnd, 5},
          {8, 8, Error::CountPastEnd, 6},   // the name's three bytes
          {9, 9, Error::Truncated, 9},
          {10, 10, Error::Truncated, 10},
          {11, 11, Error::None, 11}}},
    };
    for (const Case& c : cases) {
        std::size_t next = 1;  // the cuts leave no length out
        for (const Cuts& cuts : c.cuts) {
            ASSERT_EQ(cuts.first, next) << c.name;
            next = cuts.last + 1;
            for (std::size_t kept = cuts.first; kept <= cuts.last; ++kept) {
                Bytes cut_tuple = reply_prefix;
                cut_tuple.insert(cut_tuple.end(), c.tuple.begin(), c.tuple.begin() + static_cast<std::ptrdiff_t>(kept));
                // In a block of its own size, so that the address sanitizer
                // catches a read past the end.
                const Bytes payload(cut_tuple.begin(), cut_tuple.end());
                const Decoded d = decode_bytes(payload);
                EXPECT_EQ(d.error, cuts.want) << c.name << ", " << kept << " bytes: got " << error_name(d.error);
                EXPECT_EQ(d.offset, reply_prefix.size() + cuts.at) << c.name << ", " << kept << " bytes";
            }
        }
        EXPECT_EQ(next, c.tuple.size() + 1) << c.name;
    }
}

// Names received are interned only up to a bound; past it, those that no
// code of the process interned are held by the decoded tuples: a peer that
// sends new names on every call grows the table by that bound at most.
// Held names still read, compare, copy and outlive their frame like any.
TEST(CodecNames, NewNamesFromTheWireLeaveTheInternedTableBounded) {
    auto frame_with_new_names = [](int call) {
        const std::string cls = "wire.Class" + std::to_string(call);
        return call_with([&](Packer& pk) {
            pk.pack_array(2);
            str(pk, cls);
            pk.pack_array(12);  // more than the scan of small tuples
            for (int i = 0; i < 12; ++i) {
                pk.pack_array(3);
                str(pk, "wire.f" + std::to_string(call) + "." + std::to_string(i));
                pk.pack_uint8(7);  // a tuple of a new class, with a field of a new name
                pk.pack_array(2);
                str(pk, "wire.Sub" + std::to_string(call));
                pk.pack_array(1);
                pk.pack_array(3);
                str(pk, "wire.g" + std::to_string(call));
                pk.pack_int(1);
                pk.pack_int(i);
            }
        });
    };
    decode_bytes(frame_with_new_names(-1));  // whatever the first decode interns for itself
    const std::size_t before = corvane::detail::interned_count();
    Tuple kept;
    for (int call = 0; call < 5000; ++call) {
        const Decoded d = decode_bytes(frame_with_new_names(call));
        ASSERT_EQ(d.error, Error::None) << error_name(d.error) << " at " << d.offset;
        if (call == 1234) kept = d.message.request;  // outlives the frame and its decoder
    }
    const std::size_t after = corvane::detail::interned_count();
    EXPECT_LE(after, before + corvane::detail::kMaxNamesFromWire);
    // Once the bound is reached, more new names leave the table as it is.
    for (int call = 5000; call < 5100; ++call) decode_bytes(frame_with_new_names(call));
    EXPECT_EQ(corvane::detail::interned_count(), after);

    EXPECT_EQ(kept.class_name().str(), "wire.Class1234");
    EXPECT_FALSE(kept.class_name().interned());
    ASSERT_EQ(kept.field_count(), 12u);
    EXPECT_EQ(kept.field_name(5).str(), "wire.f1234.5");
    // A symbol made afterwards, interned, finds the field by its text.
    const Tuple* sub = nullptr;
    ASSERT_TRUE(kept.get_tuple(Symbol("wire.f1234.5"), sub));
    EXPECT_EQ(sub->get_int(Symbol("wire.g1234"), -1), 5);
    EXPECT_EQ(Symbol("wire.Sub1234"), sub->class_name());
    // A name taken over into another tuple stays valid after its source.
    Tuple copy;
    {
        Tuple source = kept;
        kept = Tuple();
        copy.set_int(source.field_name(11), 7);
    }
    EXPECT_EQ(copy.get_int(Symbol("wire.f1234.11"), 0), 7);

    // A name the process has interned decodes as that very symbol.
    const Symbol known("wire.known.name");
    Tuple named("test.Known");
    named.set_int(known, 1);
    const Decoded k = decode_bytes(encoded_call(named));
    ASSERT_EQ(k.error, Error::None);
    EXPECT_TRUE(k.message.request.field_name(0).interned());
    EXPECT_EQ(k.message.request.field_name(0).c_str(), known.c_str());
}

TEST(CodecMalformed, NestingLimitIsExact) {
    EXPECT_EQ(decode_bytes(call_nested(kMaxNesting)).error, Error::None);
    EXPECT_EQ(decode_bytes(call_nested(kMaxNesting + 1)).error, Error::TooDeep);
    // Through lists as well: a list's tuples are one level down.
    const Bytes in_list = call_with([](Packer& pk) {
        std::function<void(int)> level = [&](int n) {
            pk.pack_array(2);
            str(pk, "L");
            if (n == kMaxNesting + 1) {
                pk.pack_array(0);
                return;
            }
            pk.pack_array(1);
            pk.pack_array(3);
            str(pk, "list");
            pk.pack_int(8);
            pk.pack_array(1);
            level(n + 1);
        };
        level(1);
    });
    EXPECT_EQ(decode_bytes(in_list).error, Error::TooDeep);
}

TEST(CodecMalformed, EveryTruncationOfAValidPayloadFails) {
    Tuple request = nettest::all_values("client");
    request.set_array_int("counts", Array<int>{1, 2, 3});  // keeps the loop short
    request.set_astring("long", AString("short"));
    const Bytes good = encoded_call(request);
    ASSERT_EQ(decode_bytes(good).error, Error::None);
    for (std::size_t n = 0; n < good.size(); ++n) {
        const Decoded d = decode(good.data(), n);
        ASSERT_NE(d.error, Error::None) << "prefix of " << n << " bytes decoded";
        ASSERT_LE(d.offset, n);
    }
}

// Arbitrary damage never crashes the decoder, and whatever it accepts
// encodes and decodes again to the same message.
TEST(CodecMalformed, MutatedPayloadsAreRejectedOrConsistent) {
    Tuple request = nettest::all_values("client");
    request.set_array_int("counts", Array<int>{1, -1});
    request.set_astring("long", AString("short"));
    const Bytes good = encoded_call(request);
    uint32_t x = 12345;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        Bytes b = good;
        const int edits = 1 + next() % 4;
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = next() % b.size();
            switch (next() % 3) {
                case 0: b[at] = static_cast<std::uint8_t>(next()); break;
                case 1: b.erase(b.begin() + static_cast<long>(at)); break;
                case 2: b.insert(b.begin() + static_cast<long>(at), static_cast<std::uint8_t>(next())); break;
            }
            if (b.empty()) b.push_back(0x90);
        }
        const Decoded d = decode_bytes(b);
        if (d.error != Error::None) continue;
        ++accepted;
        const Message& m = d.message;
        ASSERT_EQ(m.kind, Kind::Call) << "mutation " << i;
        Bytes again;
        ASSERT_EQ(encode_call(again, m.id, m.class_name, m.service_name, m.request, m.context, m.reply), 0);
        const Decoded d2 = decode_bytes(payload_of(again));
        ASSERT_EQ(d2.error, Error::None) << "mutation " << i;
        EXPECT_EQ(d2.message.request, m.request) << "mutation " << i;
    }
    // Single-byte changes inside values (a digit of a string, an int) keep
    // the payload valid; some must have been accepted for the check above
    // to have run.
    EXPECT_GT(accepted, 0);
}

// ---- encoder limits ------------------------------------------------------------

namespace {

// Arrays that a frame references, well within the frame limit.
Tuple many_arrays_under_limit() {
    Tuple t("test.Arrays");
    Array<int> a;
    a.resize(GatheredFrame::kReferencedBytes);
    t.set_array_int("a", a);
    t.set_array_int("b", a);
    return t;
}

}  // namespace

TEST(CodecEncode, RefusesWhatADecoderWouldReject) {
    Tuple self_holding("test.Loop");
    self_holding.set_cref_tuple("me", self_holding);
    Tuple wide("test.Wide");
    for (std::size_t i = 0; i <= kMaxFields; ++i) wide.set_int(Symbol("f" + std::to_string(i)), 0);
    Tuple huge("test.Huge");
    huge.set_astring("s", AString(std::string(kMaxFrameBytes, 'x')));
    Tuple many_arrays("test.Many");
    Array<int> quarter;
    quarter.resize(kMaxFrameBytes / 16);
    for (int i = 0; i < 5; ++i) many_arrays.set_array_int(Symbol("a" + std::to_string(i)), quarter);

    struct Case {
        const char* name;
        const Tuple* request;
        int32_t want;
    };
    const Tuple deepest = nested_tuple(kMaxNesting);
    const Tuple too_deep = nested_tuple(kMaxNesting + 1);
    const Case cases[] = {
        {"deepest allowed", &deepest, 0},
        {"one level too deep", &too_deep, error::MalformedMessage},
        {"a tuple holding itself", &self_holding, error::MalformedMessage},
        {"too many fields", &wide, error::MessageTooLarge},
        {"one string over the limit", &huge, error::MessageTooLarge},
        {"values adding up over the limit", &many_arrays, error::MessageTooLarge},
    };
    for (const Case& c : cases) {
        Bytes out{0xaa, 0xbb};
        const int32_t r = encode_call(out, 1, "c", "s", *c.request, Tuple(), Tuple());
        EXPECT_EQ(r, c.want) << c.name;
        if (r != 0) {
            EXPECT_EQ(out, (Bytes{0xaa, 0xbb})) << c.name << ": the buffer must be left as it was";
        } else {
            EXPECT_EQ(decode(out.data() + 2 + kHeaderBytes, out.size() - 2 - kHeaderBytes).message.request,
                      *c.request)
                << c.name;
        }

        // The same into a frame that references its arrays, after a frame
        // that references one already.
        GatheredFrame gathered;
        ASSERT_EQ(encode_call(gathered, 1, "c", "s", many_arrays_under_limit(), Tuple(), Tuple()), 0);
        const Bytes bytes_before = gathered.bytes;
        const std::size_t parts_before = gathered.parts.size();
        ASSERT_GT(parts_before, 0u);
        EXPECT_EQ(encode_call(gathered, 1, "c", "s", *c.request, Tuple(), Tuple()), c.want) << c.name;
        if (c.want != 0) {
            EXPECT_EQ(gathered.bytes, bytes_before) << c.name << ": the bytes must be left as they were";
            EXPECT_EQ(gathered.parts.size(), parts_before) << c.name << ": so must the parts";
        }
    }
}

// A frame that references its large arrays holds, once its parts are put
// in their places, exactly the bytes of the frame that copies them, for
// arrays at every depth and in every place of a call.
TEST(CodecEncode, AGatheredFrameIsTheCopiedFrameByteForByte) {
    const auto counts = [](std::size_t n, int seed) {
        std::vector<int> v(n);
        for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<int>(i) * 7 - seed;
        return Array<int>(std::move(v));
    };
    const std::size_t at_size = GatheredFrame::kReferencedBytes / 4;
    Tuple none("test.None");
    none.set_int("n", 1);
    Tuple under("test.Under");
    under.set_array_int("a", counts(at_size - 1, 1));
    Tuple at("test.At");
    at.set_array_int("a", counts(at_size, 2));
    Tuple three("test.Three");
    for (int k = 0; k < 3; ++k) {
        three.set_array_int(Symbol("a" + std::to_string(k)), counts(at_size + 100 * k, k));
        three.set_astring(Symbol("s" + std::to_string(k)), "between");
    }
    Tuple nested("test.Nested");
    nested.set_tuple("inner", at);
    nested.set_list_tuple("list", List<Tuple>{at, under, three});
    nested.set_double("after", 2.5);
    struct Case {
        const char* what;
        const Tuple *request, *context, *reply;
        std::size_t parts;
    };
    const Case cases[] = {
        {"no arrays", &none, &none, &none, 0},
        {"an array just under the size: copied", &under, &none, &none, 0},
        {"an array at the size", &at, &none, &none, 1},
        {"three arrays with texts between", &three, &none, &none, 3},
        {"arrays in nested tuples and lists", &nested, &none, &none, 5},
        {"arrays in the request, the context and the reply", &at, &three, &nested, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes copied{0x01};
        ASSERT_EQ(encode_call(copied, 3, "k", "s", *c.request, *c.context, *c.reply), 0);
        ASSERT_EQ(encode_reply(copied, 4, 5, *c.reply), 0);
        GatheredFrame gathered;
        gathered.bytes = {0x01};
        ASSERT_EQ(encode_call(gathered, 3, "k", "s", *c.request, *c.context, *c.reply), 0);
        const std::size_t call_parts = gathered.parts.size();
        ASSERT_EQ(encode_reply(gathered, 4, 5, *c.reply), 0);
        EXPECT_EQ(call_parts, c.parts);
        EXPECT_EQ(gathered.size(), copied.size());
        EXPECT_TRUE(gathered.flat() == copied);
    }
}
