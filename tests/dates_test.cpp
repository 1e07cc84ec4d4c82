// White-box: the conversion of dates to the record's seconds gives, from
// memory or afresh, what the local-time round trip gives, for more dates
// than it remembers, in any order, and from two threads at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

#include <corvane/corvane.h>
#include <zel_winrt.h>

#include "core/dates.h"

using corvane::TimeDate;
namespace core = zel_dotnet::core;

namespace {

// The round trip done directly: the date as local time, back through _mktime64.
int64_t round_trip(const TimeDate& date) {
    std::tm broken_down = date;
    return _mktime64(&broken_down);
}

// Dates a day and a few seconds apart, so that no two convert alike,
// then the edges of what _mktime64 represents.
std::vector<TimeDate> sample_dates(std::size_t count, int64_t from) {
    std::vector<TimeDate> dates;
    for (std::size_t i = 0; i < count; ++i) dates.push_back(TimeDate(from + static_cast<int64_t>(i) * 86413));
    for (int64_t edge : {INT64_C(-1), INT64_C(0), INT64_C(32535215999), INT64_C(32535216000)})
        dates.push_back(TimeDate(edge));
    dates.push_back(TimeDate());  // empty: converts as the epoch
    return dates;
}

TEST(Dates, ARememberedDateConvertsAsTheRoundTripDoes) {
    const std::vector<TimeDate> dates = sample_dates(20, 1500000000);
    struct Order {
        const char* what;
        std::vector<std::size_t> indices;
    };
    std::vector<Order> orders = {{"each date twice in a row", {}}, {"all, then all again", {}},
                                 {"a few dates among many others", {}}};
    for (std::size_t i = 0; i < dates.size(); ++i) {
        orders[0].indices.insert(orders[0].indices.end(), {i, i});
        orders[1].indices.push_back(i);
    }
    orders[1].indices.insert(orders[1].indices.end(), orders[1].indices.begin(), orders[1].indices.end());
    for (std::size_t i = 0; i < dates.size(); ++i) orders[2].indices.insert(orders[2].indices.end(), {i % 3, i});

    for (const Order& order : orders) {
        SCOPED_TRACE(order.what);
        for (std::size_t i : order.indices) {
            SCOPED_TRACE(dates[i].epoch_seconds());
            EXPECT_EQ(core::to_epoch_seconds(dates[i]), round_trip(dates[i]));
        }
    }
    // Outside what _mktime64 represents, remembered or not: -1.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(core::to_epoch_seconds(TimeDate(-1)), -1);
        EXPECT_EQ(core::to_epoch_seconds(TimeDate(INT64_C(32535216000))), -1);
    }
}

TEST(Dates, TwoThreadsConvertingAtOnceEachGetTheirOwnDates) {
    const std::vector<TimeDate> mine = sample_dates(12, 1600000000);
    const std::vector<TimeDate> theirs = sample_dates(12, 1700000000);
    std::vector<int64_t> want_mine, want_theirs;
    for (const TimeDate& d : mine) want_mine.push_back(round_trip(d));
    for (const TimeDate& d : theirs) want_theirs.push_back(round_trip(d));

    auto convert_all = [](const std::vector<TimeDate>& dates, const std::vector<int64_t>& want, int& wrong) {
        for (int round = 0; round < 200; ++round)
            for (std::size_t i = 0; i < dates.size(); ++i)
                if (core::to_epoch_seconds(dates[i]) != want[i]) ++wrong;
    };
    int wrong_mine = 0, wrong_theirs = 0;
    std::thread other(convert_all, std::cref(theirs), std::cref(want_theirs), std::ref(wrong_theirs));
    convert_all(mine, want_mine, wrong_mine);
    other.join();
    EXPECT_EQ(wrong_mine, 0);
    EXPECT_EQ(wrong_theirs, 0);
}

}  // namespace
