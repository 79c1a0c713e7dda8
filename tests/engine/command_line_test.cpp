/*
 * Runs parseCommandLine on argument lists and checks its two outcomes: a filled CommandLine to go
 * on with, or an exit status to stop with. The helper parse supplies the program name and the
 * game's own options, and collects both kinds of printed output beside the result. Good lines must
 * print nothing, while bad ones must give status 2 and a single line on standard error. Help and
 * version give status 0 and write to the stream passed in.
 */
#include "engine/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace engine {
namespace {

// The int in parsed is the exit status. The text in out comes from the stream handed to the
// parser, and err holds what went to standard error meanwhile.
struct Result {
    std::variant<CommandLine, int> parsed;
    std::string out, err;
};

// One option with a value and one without. The empty value name marks a flag, which has no check
// function and refuses "=1". The check only accepts or refuses; what gets stored is the text as
// given.
const std::vector<ExtraOption> kExtras = {
    {"--autoplay", "N", "play by itself",
     [](std::string_view v) { return parseWholeNumber(v).has_value(); }},
    {"--fast", "", "a flag of the game", nullptr},
};

// Takes the list by value because the program name has to go in front, at index 0, where main
// would have it.
Result parse(std::vector<const char*> args) {
    args.insert(args.begin(), "tumblet");
    std::ostringstream out;
    // GoogleTest allows one capture of standard error at a time, so each one must be ended by
    // GetCapturedStderr before the next call of this helper.
    testing::internal::CaptureStderr();
    auto parsed = parseCommandLine(static_cast<int>(args.size()), args.data(), kExtras, out);
    return {std::move(parsed), out.str(), testing::internal::GetCapturedStderr()};
}

TEST(CommandLine, GoodLines) {
    // A value may follow as the next argument or after "=", as --res-dir and the second
    // --screenshot show.
    Result r = parse({"--headless",
                      "--data-dir",
                      "/tmp/d",
                      "--res-dir=/tmp",
                      "--config",
                      "c.json",
                      "--seed",
                      "18446744073709551615",
                      "--window",
                      "1200x1920",
                      "--script",
                      "s.txt",
                      "--record",
                      "r.txt",
                      "--frames",
                      "90",
                      "--screenshot",
                      "1:/tmp/a.png",
                      "--screenshot=30:/tmp/b:c.png",
                      "--dump",
                      "2:d.json",
                      "--trace",
                      "t.jsonl",
                      "--start-scene",
                      "sceneGame",
                      "--autoplay",
                      "3",
                      "--fast"});
    // std::get throws on the wrong alternative, so the outcome is asserted first, with the
    // parser's message shown on failure.
    ASSERT_TRUE(std::holds_alternative<CommandLine>(r.parsed)) << r.err;
    const CommandLine& line = std::get<CommandLine>(r.parsed);
    const AppConfig& app = line.app;
    EXPECT_TRUE(app.headless);
    EXPECT_EQ(app.documentsDir, "/tmp/d");
    EXPECT_EQ(app.resourceDir, "/tmp");
    // Not given on this line, so the parser has to fill it in by itself.
    EXPECT_FALSE(app.temporaryDir.empty());
    EXPECT_EQ(line.configFile, "c.json");
    // The largest unsigned 64-bit value, about twice what a signed number could hold.
    EXPECT_EQ(app.seed, 18446744073709551615ull);
    EXPECT_EQ(app.windowWidth, 1200);
    EXPECT_EQ(app.windowHeight, 1920);
    EXPECT_EQ(app.scriptFile, "s.txt");
    EXPECT_EQ(app.recordFile, "r.txt");
    EXPECT_EQ(app.maxFrames, 90);
    using Shots = std::vector<std::pair<int64_t, std::string>>;
    // Repeated options add up in the order given. Only the first colon splits, so
    // "30:/tmp/b:c.png" is frame 30 with the path "/tmp/b:c.png".
    EXPECT_EQ(app.screenshots, (Shots{{1, "/tmp/a.png"}, {30, "/tmp/b:c.png"}}));
    EXPECT_EQ(app.dumps, (Shots{{2, "d.json"}}));
    EXPECT_EQ(app.tracePath, "t.jsonl");
    EXPECT_EQ(line.startScene, "sceneGame");
    // A flag is stored with an empty value; the presence of its key tells that it was given.
    EXPECT_EQ(line.extra,
              (std::map<std::string, std::string>{{"--autoplay", "3"}, {"--fast", ""}}));
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(r.err.empty());
}

TEST(CommandLine, NothingGivenMeansDefaults) {
    Result r = parse({});
    ASSERT_TRUE(std::holds_alternative<CommandLine>(r.parsed));
    const CommandLine& line = std::get<CommandLine>(r.parsed);
    EXPECT_FALSE(line.app.headless);
    EXPECT_EQ(line.app.seed, 1u);
    // Zero can stand for "not given" here and in the window size, because the parser refuses an
    // explicit 0 for both.
    EXPECT_EQ(line.app.maxFrames, 0);
    EXPECT_EQ(line.app.windowWidth, 0);
    EXPECT_FALSE(line.app.documentsDir.empty());
    EXPECT_FALSE(line.app.resourceDir.empty());
    EXPECT_TRUE(line.extra.empty());
}

TEST(CommandLine, BadLinesGiveOneLineAndStatus2) {
    // Each row breaks one rule: an unknown or stray word, a missing or empty value, a number out
    // of range, or a value given to a flag.
    const std::vector<std::vector<const char*>> cases = {
        {"--bogus"},
        {"-h"},
        {"stray"},
        {"--seed"},  // missing value
        {"--seed", "-1"},
        {"--seed", "12x"},
        {"--seed", ""},
        {"--seed", "99999999999999999999"},
        {"--window", "540"},
        {"--window", "0x960"},
        {"--window", "540x"},
        {"--window", "ax960"},
        {"--window", "-540x960"},
        {"--frames", "0"},
        {"--frames", "ten"},
        {"--screenshot", "x.png"},
        {"--screenshot", "0:x.png"},
        {"--screenshot", "3:"},
        {"--dump", ":x.json"},
        {"--dump", "a:x.json"},
        {"--data-dir", ""},
        {"--headless=yes"},
        {"--autoplay", "many"},
        {"--autoplay"},
        {"--fast=1"},
    };
    for (const auto& args : cases) {
        Result r = parse(args);
        ASSERT_TRUE(std::holds_alternative<int>(r.parsed)) << args[0];
        EXPECT_EQ(std::get<int>(r.parsed), 2) << args[0];
        // Finding the prefix at position 0, and just one newline below, keeps the message to a
        // single line that begins with the program name.
        EXPECT_EQ(r.err.rfind("tumblet: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

TEST(CommandLine, HelpListsEveryOptionAndVersionNamesTheGame) {
    Result help = parse({"--help"});
    ASSERT_TRUE(std::holds_alternative<int>(help.parsed));
    EXPECT_EQ(std::get<int>(help.parsed), 0);
    for (const char* option :
         {"--headless", "--data-dir DIR", "--res-dir DIR", "--config FILE", "--seed N",
          "--window WxH", "--script FILE", "--record FILE", "--frames N", "--screenshot N:PATH",
          "--dump N:PATH", "--trace PATH", "--start-scene NAME", "--help", "--version",
          "--autoplay N", "--fast"}) {
        // The blanks on both sides make the whole option text match, so a longer option with the
        // same beginning does not count.
        EXPECT_NE(help.out.find(std::string("  ") + option + " "), std::string::npos) << option;
    }
    // The valid option in front shows that --version still ends the run when it comes later.
    Result version = parse({"--frames", "3", "--version"});
    ASSERT_TRUE(std::holds_alternative<int>(version.parsed));
    EXPECT_EQ(std::get<int>(version.parsed), 0);
    EXPECT_EQ(version.out, std::string("tumblet ") + TUMBLET_VERSION + "\n");
}

TEST(CommandLine, WholeNumbers) {
    // Leading zeros do not switch to octal: "0042" is 42, not 34.
    EXPECT_EQ(parseWholeNumber("0"), 0);
    EXPECT_EQ(parseWholeNumber("0042"), 42);
    EXPECT_EQ(parseWholeNumber("9223372036854775807"), INT64_MAX);
    // The digits must fill the whole text, without blanks or a sign. 9223372036854775808 is one
    // more than INT64_MAX and must be refused, not wrapped.
    for (const char* bad : {"", " 1", "1 ", "+1", "-1", "1.0", "9223372036854775808", "0x10"}) {
        EXPECT_FALSE(parseWholeNumber(bad)) << bad;
    }
}

}  // namespace
}  // namespace engine
