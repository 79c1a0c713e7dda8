/*
 * Checks small helpers for number display, text splitting and time. The formatting and splitting
 * tests are tables of inputs and expected texts. The time tests switch the process to a chosen
 * zone, run their checks and restore the old zone, because the functions depend on the zone of the
 * device. Together they show that a time stamp is shifted so that formatting it in local time
 * shows the clock of UTC+7.
 */
#include "shell/utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

TEST(CommaValue, Numbers) {
    struct Case {
        double number;
        const char* text;
    };
    // Groups of three are counted from the right of the whole part, and neither sign nor fraction
    // takes part: -999 gets no comma and 1234.125 keeps its decimals. Negative zero loses its
    // sign.
    const Case cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {-1234, "-1,234"},
        {1234.5, "1,234.5"},
        {-0.0, "0"},
        {12, "12"},
        {123456, "123,456"},
        {999999999, "999,999,999"},
        {1000000000, "1,000,000,000"},
        {-999, "-999"},
        {0.25, "0.25"},
        {1234.125, "1,234.125"},
        {0.1, "0.1"},
        {-1234567.75, "-1,234,567.75"},
    };
    for (const Case& c : cases) EXPECT_EQ(shell::comma_value(c.number), c.text) << c.number;
}

TEST(CommaValue, TextsKeepTheirHeadAndTail) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Only the first run of digits is grouped and the rest is copied, which is why 67890 stays as
    // it is and the decimals of -1234.5678 get no comma.
    const Case cases[] = {
        {"1234", "1,234"},
        {"-1234.5678", "-1,234.5678"},
        {"$1234567", "$1,234,567"},
        {"x 12345 pts", "x 12,345 pts"},
        {"12345 and 67890", "12,345 and 67890"},
        {"7", "7"},
        {"no digits", "no digits"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(shell::comma_value(std::string_view(c.in)), c.out);
}

TEST(Utils, NoBannerRoom) {
    EXPECT_EQ(shell::getScreenWithAds(), 0);
}

TEST(Split, Pieces) {
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        const char* separator;
        V pieces;
    };
    // One empty piece is dropped at the start and one at the end, while inner ones stay. So
    // ",a,,b," gives a, an empty piece and b, and ",,a" still begins with one empty piece. The
    // separator can be longer than one character.
    const std::vector<Case> cases = {
        {",a,,b,", ",", V{"a", "", "b"}},
        {"a,b,c", ",", V{"a", "b", "c"}},
        {"", ",", V{}},
        {",", ",", V{}},
        {"abc", ",", V{"abc"}},
        {",,a", ",", V{"", "a"}},
        {"a::b::", "::", V{"a", "b"}},
        {"a b", " ", V{"a", "b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(shell::split(c.text, c.separator), c.pieces) << c.text;
}

// Runs the body with the process in the given zone, then puts the old one back.
template <class Body>
void inZone(const char* zone, Body body) {
    const char* old = std::getenv("TZ");
    // The value is copied before setenv runs, since that call may invalidate the pointer.
    // Afterwards the pointer only tells whether the variable was set, which matters because an
    // empty TZ is not the same as none.
    const std::string saved = old ? old : "";
    setenv("TZ", zone, 1);
    tzset();
    body();
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // The C library has to be told again, or it could keep working with the zone of the test.
    tzset();
}

TEST(Time, TimezoneAndTheFixedClockOfUtcPlusSeven) {
    inZone("UTC0", [] {
        EXPECT_EQ(shell::get_timezone(), 0);
        const int64_t now = std::time(nullptr);
        const int64_t stamp = shell::getTimeStamp();
        // 25200 seconds are 7 hours. The tolerance of 2 covers a clock that ticks over between the
        // two calls.
        EXPECT_NEAR(static_cast<double>(stamp - now), 25200, 2);
    });
    // POSIX zones count west as positive: "<+07>-7" is UTC+7.
    inZone("<+07>-7", [] {
        EXPECT_EQ(shell::get_timezone(), 25200);
        const int64_t now = std::time(nullptr);
        // On a device in UTC+7 the stamp shows the device's own clock.
        EXPECT_NEAR(static_cast<double>(shell::getTimeStamp() - now), 0, 2);
    });
    // Here the offset is five hours behind UTC: -5 times 3600 is -18000.
    inZone("<-05>5", [] { EXPECT_EQ(shell::get_timezone(), -18000); });
}

TEST(Time, StringFormat) {
    inZone("UTC0", [] {
        EXPECT_EQ(shell::getStringFormat(0), "1970-01-01 00:00:00");
        EXPECT_EQ(shell::getStringFormat(1709876543), "2024-03-08 05:42:23");
        // The clock of UTC+7 whatever the zone (either side of a second boundary).
        auto plus7 = [](std::time_t t) {
            // The expected text is built without the zone setting: the 7 hours are added by hand
            // and the result is formatted as UTC.
            t += 25200;
            std::tm tm{};
            gmtime_r(&t, &tm);
            char text[32];
            std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
            return std::string(text);
        };
        // The clock is read on both sides of the call, so the test also passes if the second
        // changes in between.
        const std::time_t before = std::time(nullptr);
        const std::string shown = shell::getStringFormat(shell::getTimeStamp());
        const std::time_t after = std::time(nullptr);
        EXPECT_TRUE(shown == plus7(before) || shown == plus7(after)) << shown;
    });
    // Formatting follows the local zone, so time 0 appears as 07:00 here and as 00:00 in UTC.
    inZone("<+07>-7", [] { EXPECT_EQ(shell::getStringFormat(0), "1970-01-01 07:00:00"); });
}

}  // namespace
