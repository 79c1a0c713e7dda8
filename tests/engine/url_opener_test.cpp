/*
 * Checks which addresses may be opened and how the opener runs a program for them. Most tests put
 * a stub program in a temporary folder, give its path to the opener and compare the calls it
 * logged with the addresses passed in. Programs run on their own, so a test waits until the opener
 * counts none as running before it reads the log. The last test does the same through a headless
 * app, whose frames do the reaping.
 */
#include "engine/url_opener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"
#include "common/url_opener_stub.h"
#include "engine/app.h"

namespace engine {
namespace {

using test_util::UrlOpenerStub;

TEST(UrlOpener, OnlyWebAddressesOpen) {
    struct Case {
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.org/tumblet?id=1&x=%20", true},
        {"http://example.org", true},
        {"HTTPS://Example.org/", true},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.org", false},
        {"-h", false},
        {"", false},
        {"example.org", false},
        {"https://example.org/a b", false},
        {"https://example.org/\nsecond line", false},
    };
    for (const Case& c : cases) EXPECT_EQ(UrlOpener::isWebAddress(c.url), c.opens) << c.url;
}

TEST(UrlOpener, RunsTheProgramWithTheAddressAsItsOnlyArgument) {
    test_util::TempDir dir;
    test_util::UrlOpenerStub stub(dir.path());
    UrlOpener opener(stub.program().string());
    // Shell syntax in an address stays text: no shell ever reads it.
    const std::string tricky = "https://example.org/?q=';touch${IFS}" +
                               (dir.path() / "pwned").string() + ";'&r=$(id)`id`|x";
    // One at a time: two programs running at once may append to the log in either order.
    ASSERT_TRUE(opener.open("https://example.org/store"));
    ASSERT_TRUE(UrlOpenerStub::waitUntilDone(opener));
    ASSERT_TRUE(opener.open(tricky));
    ASSERT_TRUE(UrlOpenerStub::waitUntilDone(opener));
    EXPECT_EQ(stub.calls(),
              (std::vector<std::string>{"1:https://example.org/store", "1:" + tricky}));
    // A shell would have closed the quote, ended the command at the semicolon and run touch,
    // creating this file. ${IFS} takes the place of a space, which the address check would refuse.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
}

// Three separate reasons, in turn: the address, an empty command and a program that does not
// exist. The last is reported by open() itself and leaves nothing counted as running.
TEST(UrlOpener, RefusesWhatItCannotOpen) {
    test_util::TempDir dir;
    test_util::UrlOpenerStub stub(dir.path());
    UrlOpener opener(stub.program().string());
    EXPECT_FALSE(opener.open("file:///etc/passwd"));
    opener.setCommand("");
    EXPECT_FALSE(opener.open("https://example.org"));
    opener.setCommand((dir.path() / "no-such-program").string());
    EXPECT_FALSE(opener.open("https://example.org"));
    EXPECT_EQ(opener.running(), 0u);
    EXPECT_TRUE(stub.calls().empty());
}

// open() answers whether the program was started, not how it ended, so it is true here as well.
TEST(UrlOpener, AFailingProgramIsReapedToo) {
    UrlOpener opener("false");  // found in PATH, ends with status 1
    ASSERT_TRUE(opener.open("https://example.org"));
    EXPECT_TRUE(UrlOpenerStub::waitUntilDone(opener));
}

TEST(UrlOpener, AHeadlessAppOpensNothingUntilACommandIsSetAndReapsInItsFrames) {
    test_util::TempDir dir;
    test_util::UrlOpenerStub stub(dir.path());
    AppConfig config;
    config.headless = true;
    config.documentsDir = dir.path() / "documents";
    config.temporaryDir = dir.path() / "temporary";
    config.resourceDir = TUMBLET_RES_DIR;
    App app(config);
    ASSERT_TRUE(app.init());
    EXPECT_FALSE(app.urlOpener().open("https://example.org/first"));

    app.urlOpener().setCommand(stub.program().string());
    ASSERT_TRUE(app.urlOpener().open("https://example.org/second"));
    // Waits at most 2000 * 5 ms, about ten seconds. Only runFrame() is called in between, so it
    // must be what notices that the program has ended.
    for (int i = 0; i < 2000 && app.urlOpener().running() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        app.runFrame();
    }
    EXPECT_EQ(app.urlOpener().running(), 0u);
    EXPECT_EQ(stub.calls(), (std::vector<std::string>{"1:https://example.org/second"}));
}

}  // namespace
}  // namespace engine
