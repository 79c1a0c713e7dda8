/*
 * Captures both output streams around three log calls, then compares the exact text that reached
 * each.
 */
#include "engine/log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::LogLevel;

TEST(Log, OneWholeLineOnStandardErrorAndNothingOnStandardOutput) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    engine::log(LogLevel::warning, "cannot load ", std::string("img/a.png"), ": ", 42);
    // The expected text has one line end here, so log() adds its own only when the message lacks
    // one.
    engine::log(LogLevel::error, "ends with its own line end\n");
    engine::log(LogLevel::debug, "only when asked for");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tumblet: cannot load img/a.png: 42\n"
              "tumblet: ends with its own line end\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
