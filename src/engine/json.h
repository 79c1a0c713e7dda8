// Reading JSON that comes from outside (files, the network). The parser itself is iterative, but
// copying, comparing, writing or freeing a value recurses once per level of nesting, so a value
// nested a hundred thousand levels deep would overflow the stack later, far from the read. No
// file or answer of this game comes near the limit.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace engine {

inline constexpr int kMaxJsonDepth = 64;

enum class JsonError {
    malformed,  // not one JSON value (a NUL byte anywhere makes it so)
    tooDeep,    // arrays and objects nested deeper than kMaxJsonDepth
    notObject,  // valid JSON, but not the object the reader wanted
};

// "is not valid JSON", "nests deeper than 64 levels", "is not an object": to follow the name of
// what was read.
std::string_view describe(JsonError error);

// The value of the text, or nothing with `error` (when given) saying why.
std::optional<nlohmann::json> parseJson(std::string_view text, JsonError* error = nullptr);
// The same for readers that want an object: anything else is `notObject`.
std::optional<nlohmann::json> parseJsonObject(std::string_view text, JsonError* error = nullptr);
// The same for readers that take any failure alike: a discarded value (is_discarded()) when the
// text is malformed or nests too deep.
nlohmann::json parseJsonOrDiscarded(std::string_view text);

}  // namespace engine
