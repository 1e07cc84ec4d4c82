// Symbols, strings, durations and dates.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "corvane/corvane.h"

using namespace corvane;

TEST(Symbol, EqualTextsAreOneSymbolAndNullIsEmpty) {
    const std::string dynamic = std::string("field") + "Name";
    EXPECT_EQ(Symbol("fieldName"), Symbol(dynamic));
    EXPECT_EQ(Symbol("fieldName").c_str(), Symbol(dynamic).c_str());
    EXPECT_NE(Symbol("fieldName"), Symbol("fieldname"));
    EXPECT_EQ(Symbol(static_cast<const char*>(nullptr)), Symbol());
    EXPECT_EQ(Symbol(""), Symbol());
    EXPECT_TRUE(Symbol().empty());
    EXPECT_STREQ(Symbol().c_str(), "");
}

TEST(AString, NullTextIsEmptyEverywhere) {
    AString s(static_cast<const char*>(nullptr));
    EXPECT_TRUE(s.is_empty());
    EXPECT_EQ(s.size(), 0u);
    EXPECT_STREQ(s.c_str(), "");
    s += static_cast<const char*>(nullptr);
    EXPECT_TRUE(s.is_empty());
    EXPECT_TRUE(s == static_cast<const char*>(nullptr));
    EXPECT_EQ(s.find(nullptr), AString::npos);
    EXPECT_EQ(AString(nullptr, 5).size(), 0u);
}

TEST(AString, BuildsFindsAndCompares) {
    AString a("zel_server@");
    a += "TCPIP:";
    a += AString("host");
    const AString b = "com.sarvel.zel.ZELServer:" + a;
    EXPECT_EQ(b.find("com.sarvel.zel.ZELServer:"), 0u);
    EXPECT_EQ(a.find("com.sarvel.zel.ZELServer:"), AString::npos);
    EXPECT_EQ(a.find("TCPIP"), 11u);
    EXPECT_EQ(a.find("TCPIP", 12), AString::npos);
    EXPECT_TRUE(a == "zel_server@TCPIP:host");
    EXPECT_TRUE(a != "zel_server@TCPIP:hosT");
    EXPECT_EQ((a + "!").size(), a.size() + 1);
    a.clear();
    EXPECT_TRUE(a.is_empty());
    // Embedded NUL bytes count in the length.
    EXPECT_EQ(AString("a\0b", 3).size(), 3u);
}

TEST(TimePeriod, ConvertsToTimevalUnchanged) {
    struct Case {
        int64_t s, us;
    };
    for (const Case c : {Case{1, 500000}, Case{0, 999999}, Case{-1, -500000}, Case{2147483647, 0}}) {
        const TimePeriod p(c.s, c.us, false);
        const timeval tv = p;
        EXPECT_EQ(static_cast<int64_t>(tv.tv_sec), c.s);
        EXPECT_EQ(static_cast<int64_t>(tv.tv_usec), c.us);
    }
    EXPECT_NE(TimePeriod(0, 0, true), TimePeriod(0, 0, false));
    EXPECT_TRUE(TimePeriod(0, 0, true).flag());
}

TEST(TimeDate, EmptyDiffersFromEpochAndConvertsAsIt) {
    const TimeDate empty;
    EXPECT_TRUE(empty.is_empty());
    EXPECT_FALSE(TimeDate(0).is_empty());
    EXPECT_NE(empty, TimeDate(0));
    const std::tm a = empty, b = TimeDate(0);
    EXPECT_EQ(a.tm_year, b.tm_year);
    EXPECT_EQ(a.tm_mday, b.tm_mday);
    EXPECT_EQ(a.tm_hour, b.tm_hour);
}

TEST(TimeDate, BrokenDownTimeIsLocalTime) {
    for (int64_t t : {int64_t(0), int64_t(86399), int64_t(951782400) /* 2000-02-29 */, int64_t(1700000000),
                      int64_t(32503680000) /* 3000-01-01 */}) {
        const std::tm got = TimeDate(t);
        std::tm want{};
#if defined(_WIN32)
        const __time64_t t64 = t;
        ASSERT_EQ(_localtime64_s(&want, &t64), 0);
#else
        const time_t tt = static_cast<time_t>(t);
        ASSERT_NE(localtime_r(&tt, &want), nullptr);
#endif
        EXPECT_EQ(got.tm_year, want.tm_year) << t;
        EXPECT_EQ(got.tm_mon, want.tm_mon) << t;
        EXPECT_EQ(got.tm_mday, want.tm_mday) << t;
        EXPECT_EQ(got.tm_hour, want.tm_hour) << t;
        EXPECT_EQ(got.tm_min, want.tm_min) << t;
        EXPECT_EQ(got.tm_sec, want.tm_sec) << t;
        EXPECT_EQ(got.tm_isdst, want.tm_isdst) << t;
    }
}

TEST(TimeDate, DatesPastTheLocalTimeRangeKeepTheirYear) {
    // 5000-01-01 00:00:00 UTC; the Windows runtime's local time ends in 3000.
    const std::tm far = TimeDate(95617584000LL);
    EXPECT_GE(far.tm_year + 1900, 4999);
    EXPECT_LE(far.tm_year + 1900, 5000);
    // Before the epoch.
    const std::tm before = TimeDate(-86400LL * 366);
    EXPECT_EQ(before.tm_year + 1900, 1968);
    EXPECT_EQ(before.tm_mon, 11);
}

TEST(ListAndArray, SpliceMovesInOrderAndEmptiesTheSource) {
    List<AString> a{"x"}, b{"y", "z"};
    a.splice(b);
    EXPECT_TRUE(b.empty());
    ASSERT_EQ(a.size(), 3u);
    EXPECT_TRUE(a[0] == "x" && a[1] == "y" && a[2] == "z");
    a.splice(a);  // self-splice changes nothing
    EXPECT_EQ(a.size(), 3u);

    Array<int> arr;
    const int values[] = {3, -1, 7};
    arr.assign(values, 3);
    int sum = 0;
    for (int v : arr) sum += v;
    EXPECT_EQ(sum, 9);
}

// A cleared list keeps its elements only as storage: append() hands each
// out again empty, a copy carries none of them, and splicing into a cleared
// list gives exactly the spliced elements.
TEST(ListAndArray, ElementsKeptByClearComeBackEmpty) {
    Tuple filled("test.Filled");
    filled.set_int("n", 1);
    List<Tuple> tuples{filled, filled};
    tuples.clear();
    EXPECT_TRUE(tuples.empty());
    EXPECT_EQ(tuples.append(), Tuple());
    EXPECT_EQ(tuples.append(), Tuple());
    EXPECT_EQ(tuples.append(), Tuple());  // past the kept ones
    EXPECT_EQ(tuples.size(), 3u);

    List<AString> texts{"a long text that does not fit in place", "b"};
    texts.clear();
    List<AString> copy(texts);
    EXPECT_TRUE(copy.empty());
    EXPECT_TRUE(copy.append() == "");
    EXPECT_TRUE(texts.append() == "");
    List<AString> more{"c"};
    texts.clear();
    texts.splice(more);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0] == "c");
}

// Copies of an array share its elements until one is written: every kind
// of write, to the copy or to the original, leaves the other as it was.
// Every kind of write to an array of {1, 2, 3}, and what it then holds.
struct ArrayWrite {
    const char* what;
    void (*write)(Array<int>&);
    std::vector<int> written;
};
const ArrayWrite kArrayWrites[] = {
    {"element", [](Array<int>& a) { a[1] = 9; }, {1, 9, 3}},
    {"data", [](Array<int>& a) { a.data()[0] = 8; }, {8, 2, 3}},
    {"push_back", [](Array<int>& a) { a.push_back(4); }, {1, 2, 3, 4}},
    {"resize", [](Array<int>& a) { a.resize(1); }, {1}},
    {"assign", [](Array<int>& a) { const int v[] = {5, 6}; a.assign(v, 2); }, {5, 6}},
    {"clear", [](Array<int>& a) { a.clear(); }, {}},
};

std::vector<int> elements(const Array<int>& a) { return std::vector<int>(a.begin(), a.end()); }

TEST(ListAndArray, WritesToASharedArrayLeaveItsCopiesAlone) {
    const std::vector<int> original{1, 2, 3};
    for (const ArrayWrite& c : kArrayWrites) {
        for (bool write_the_copy : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (write_the_copy ? ", to the copy" : ", to the original"));
            Array<int> a(original);
            Array<int> b = a;
            EXPECT_EQ(std::as_const(a).data(), std::as_const(b).data());  // shared, not copied
            Array<int>& written = write_the_copy ? b : a;
            const Array<int>& kept = write_the_copy ? a : b;
            c.write(written);
            EXPECT_EQ(elements(kept), original);
            EXPECT_EQ(elements(written), c.written);
            EXPECT_EQ(written == kept, c.written == original);
        }
    }
}

// An array decoded from a frame refers to the elements in the frame's
// bytes: it and its copies read them there, every write makes a copy of
// its own first, and the bytes live as long as an array refers to them,
// whoever else held them.
TEST(ListAndArray, AnArrayReferringToAFrameReadsItsBytesAndWritesACopy) {
    const std::vector<int> original{1, 2, 3};
    const auto frame_of = [&] {
        std::vector<std::uint8_t> bytes(original.size() * sizeof(int));
        std::memcpy(bytes.data(), original.data(), bytes.size());
        return FrameBytes(std::move(bytes));
    };
    const auto in_frame = [](const FrameBytes& f) { return reinterpret_cast<const int*>(f.get()->data()); };
    for (const ArrayWrite& c : kArrayWrites) {
        for (bool write_the_copy : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (write_the_copy ? ", to the copy" : ", to the original"));
            FrameBytes frame = frame_of();
            const int* at = in_frame(frame);
            Array<int> a{7, 7};  // storage of its own before, as a refilled array has
            a.refer_to(frame, at, original.size());
            Array<int> b = a;
            EXPECT_EQ(std::as_const(a).data(), at);
            EXPECT_EQ(std::as_const(b).data(), at);
            EXPECT_TRUE(b.refers_to_frame());
            EXPECT_TRUE(a == Array<int>(original));
            Array<int>& written = write_the_copy ? b : a;
            const Array<int>& kept = write_the_copy ? a : b;
            c.write(written);
            EXPECT_FALSE(written.refers_to_frame());
            EXPECT_EQ(elements(kept), original);
            EXPECT_EQ(elements(written), c.written);
            EXPECT_EQ(written == kept, c.written == original);
            EXPECT_EQ(std::memcmp(at, original.data(), original.size() * sizeof(int)), 0);  // the frame as it came
        }
    }

    // The frame's other holder writes into a copy of its own, and lets go:
    // the arrays still read the bytes as they came.
    FrameBytes frame = frame_of();
    Array<int> a;
    a.refer_to(frame, in_frame(frame), original.size());
    Array<int> b = a;
    frame.own()[0] = 0xff;
    frame = FrameBytes();
    EXPECT_EQ(elements(a), original);
    a = Array<int>();
    EXPECT_EQ(elements(b), original);

    // An array that alone holds its frame takes new elements from it.
    FrameBytes alone = frame_of();
    Array<int> c;
    c.refer_to(alone, in_frame(alone), original.size());
    alone = FrameBytes();
    c.assign(std::as_const(c).data() + 1, 2);
    EXPECT_EQ(elements(c), (std::vector<int>{2, 3}));

    // A moved-from array refers to nothing.
    Array<int> moved = std::move(b);
    EXPECT_FALSE(b.refers_to_frame());  // NOLINT(bugprone-use-after-move): what a move leaves
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(elements(moved), original);
}

// Copies of a list share its elements until one is written: every kind of
// write, to the copy or to the original, leaves the other as it was.
TEST(ListAndArray, WritesToASharedListLeaveItsCopiesAlone) {
    using Texts = List<AString>;
    auto texts = [](const Texts& l) {
        std::vector<std::string> v;
        for (const AString& s : l) v.push_back(s.str());
        return v;
    };
    struct Case {
        const char* what;
        void (*write)(Texts&);
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {"element", [](Texts& l) { l[1] = "y"; }, {"a", "y", "c"}},
        {"iterator", [](Texts& l) { *l.begin() = "x"; }, {"x", "b", "c"}},
        {"push_back", [](Texts& l) { l.push_back("d"); }, {"a", "b", "c", "d"}},
        {"append", [](Texts& l) { l.append() = "e"; }, {"a", "b", "c", "e"}},
        {"refill", [](Texts& l) { l.refill().emplace_back("f"); }, {"f"}},
        {"splice into", [](Texts& l) { Texts more{"g"}; l.splice(more); }, {"a", "b", "c", "g"}},
        {"splice from", [](Texts& l) { Texts into; into.splice(l); }, {}},
        {"clear", [](Texts& l) { l.clear(); }, {}},
        {"clear and refill", [](Texts& l) { l.clear(); l.refill().emplace_back("h"); }, {"h"}},
    };
    const std::vector<std::string> original{"a", "b", "c"};
    for (const Case& c : cases) {
        for (bool write_the_copy : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (write_the_copy ? ", to the copy" : ", to the original"));
            Texts a{"a", "b", "c"};
            Texts b = a;
            EXPECT_EQ(&*std::as_const(a).begin(), &*std::as_const(b).begin());  // shared, not copied
            Texts& written = write_the_copy ? b : a;
            const Texts& kept = write_the_copy ? a : b;
            c.write(written);
            EXPECT_EQ(texts(kept), original);
            EXPECT_EQ(texts(written), c.written);
            EXPECT_EQ(written == kept, c.written == original);
        }
    }
}

// A list of tuples read out of a tuple, set into one or copied with one is
// a value, down to the fields of its elements; a decoder-style refill of a
// list whose elements are shared leaves the other holder's elements whole.
TEST(ListAndArray, ListsInTuplesAreValues) {
    Tuple element("test.Element");
    element.set_int("id", 1);
    List<Tuple> list{element, element};
    Tuple t("test.Holder");
    t.set_list_tuple("list", list);
    list[0].set_int("id", 2);
    List<Tuple> read;
    ASSERT_TRUE(t.get_list_tuple("list", read));
    EXPECT_EQ(read[0].get_int("id", 0), 1);
    Tuple copy(t);
    t.set_list_tuple("list").append().set_int("id", 3);
    ASSERT_TRUE(copy.get_list_tuple("list", read));
    EXPECT_EQ(read.size(), 2u);
    std::vector<Tuple>& refilled = read.refill();  // the decoder's refill: kept elements, if unshared
    refilled.resize(2);
    for (Tuple& e : refilled) e.clear();
    ASSERT_TRUE(copy.get_list_tuple("list", read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], element);
    EXPECT_EQ(read[1], element);
    const List<Tuple>* own = nullptr;
    ASSERT_TRUE(t.get_list_tuple("list", own));
    EXPECT_EQ(own->size(), 3u);
}

// Threads copying one shared list and writing their copies each see their
// own elements (the count of holders is what ThreadSanitizer checks here).
TEST(ListAndArray, ThreadsCopyAndWriteOneSharedList) {
    const List<AString> shared{"a", "b", "c", "d"};
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int k = 0; k < 4; ++k) {
        threads.emplace_back([&, k] {
            const std::string mark = "k" + std::to_string(k);
            for (int i = 0; i < 2000; ++i) {
                List<AString> mine = shared;
                mine[static_cast<std::size_t>(i % 4)] = mark.c_str();
                if (mine[static_cast<std::size_t>(i % 4)].str() != mark || shared[static_cast<std::size_t>(i % 4)].str().size() != 1)
                    wrong.fetch_add(1);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(shared[0] == "a" && shared[3] == "d");
}

// An array read out of a tuple, or set into one, is a value: writing the
// tuple's field or the caller's array afterwards changes only that one.
TEST(ListAndArray, ArraysInTuplesAreValues) {
    Array<int> counts{1, 2, 3};
    Tuple t("test.Counts");
    t.set_array_int("counts", counts);
    counts[0] = 7;
    Array<int> read;
    ASSERT_TRUE(t.get_array_int("counts", read));
    EXPECT_EQ(read, (Array<int>{1, 2, 3}));
    Tuple copy(t);
    t.set_array_int("counts", Array<int>{4});
    ASSERT_TRUE(copy.get_array_int("counts", read));
    EXPECT_EQ(read, (Array<int>{1, 2, 3}));
    t.clear();  // the field's array goes to the spare fields; the copy's stays
    ASSERT_TRUE(copy.get_array_int("counts", read));
    EXPECT_EQ(read, (Array<int>{1, 2, 3}));
}

// Threads copying one shared array and writing their copies each see their
// own elements (the count of holders is what ThreadSanitizer checks here).
TEST(ListAndArray, ThreadsCopyAndWriteOneSharedArray) {
    const Array<int> shared(std::vector<int>(256, 1));
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int k = 0; k < 4; ++k) {
        threads.emplace_back([&, k] {
            for (int i = 0; i < 2000; ++i) {
                Array<int> mine = shared;
                mine[static_cast<std::size_t>(i % 256)] = k + 2;
                if (mine[static_cast<std::size_t>(i % 256)] != k + 2 || shared[static_cast<std::size_t>(i % 256)] != 1)
                    wrong.fetch_add(1);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(std::count(shared.begin(), shared.end(), 1), 256);
}
