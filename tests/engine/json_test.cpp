/*
 * Checks which texts the JSON helpers accept and which error they report for the rest: nesting
 * depth, NUL bytes, and a top-level value of the wrong kind. Tables pair each text with its
 * expected error, and an absent error means the text must parse.
 */
#include "engine/json.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

// Wraps inner in depth arrays: nested(2) gives "[[1]]", two levels deep.
std::string nested(int depth, const std::string& inner = "1") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(Json, NestingIsRefusedPastTheLimit) {
    struct Case {
        std::string text;
        std::optional<JsonError> error;  // nothing: parsed
    };
    // Objects and arrays share one count: an object around nested(63) makes 64 levels and passes,
    // around nested(64) it makes 65.
    const Case cases[] = {
        {nested(64), std::nullopt},
        {nested(65), JsonError::tooDeep},
        {"{\"a\":" + nested(63) + "}", std::nullopt},
        {"{\"a\":" + nested(64) + "}", JsonError::tooDeep},
        {nested(200000), JsonError::tooDeep},
        // Brackets inside texts are not nesting, escaped quotes included.
        {"[\"" + std::string(100, '[') + "\\\"" + std::string(100, '{') + "\"]", std::nullopt},
        {"{\"a\":", JsonError::malformed},
        {"", JsonError::malformed},
    };
    for (const Case& c : cases) {
        JsonError error{};
        auto value = parseJson(c.text, &error);
        // The message is cut to 80 characters because the longest case runs to 400001.
        EXPECT_EQ(value.has_value(), !c.error) << c.text.substr(0, 80);
        if (c.error) {
            EXPECT_EQ(error, *c.error) << c.text.substr(0, 80);
        }
    }
    EXPECT_EQ(describe(JsonError::tooDeep), "nests deeper than 64 levels");
}

// The parser would stop at a NUL as at the end of the text, taking what comes before it.
TEST(Json, ANulByteAnywhereIsMalformed) {
    using namespace std::string_literals;
    // The s suffix keeps the bytes after a NUL; a plain literal converted to std::string would
    // stop there, leaving a valid "123" in the first case.
    for (const std::string& text :
         {"123\0"s, "{\"device\":{\"id\":\"x\"}}\0 garbage {{{"s, "[\"a\0b\"]"s, "\0{}"s}) {
        JsonError error{};
        EXPECT_FALSE(parseJson(text, &error)) << text.size();
        EXPECT_EQ(error, JsonError::malformed);
    }
}

TEST(Json, AReaderThatWantsAnObjectSaysWhatItGot) {
    struct Case {
        std::string text;
        std::optional<JsonError> error;
    };
    // Valid JSON of another kind, null included, gives notObject, while the unfinished "{" stays
    // malformed.
    for (const Case& c : {Case{"{}", std::nullopt}, Case{"[1,2]", JsonError::notObject},
                          Case{"\"text\"", JsonError::notObject},
                          Case{"null", JsonError::notObject}, Case{"{", JsonError::malformed}}) {
        JsonError error{};
        EXPECT_EQ(parseJsonObject(c.text, &error).has_value(), !c.error) << c.text;
        if (c.error) {
            EXPECT_EQ(error, *c.error) << c.text;
        }
    }
    EXPECT_EQ(describe(JsonError::notObject), "is not an object");
}

}  // namespace
}  // namespace engine
