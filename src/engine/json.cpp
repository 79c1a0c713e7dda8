#include "engine/json.h"

namespace engine {

namespace {

// Whether the arrays and objects of a text nest deeper than the limit, counting only brackets
// outside strings. A text that is not JSON may give either answer: the parser refuses it anyway.
bool nestsTooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

std::string_view describe(JsonError error) {
    switch (error) {
        case JsonError::malformed:
            return "is not valid JSON";
        case JsonError::tooDeep:
            static_assert(kMaxJsonDepth == 64);
            return "nests deeper than 64 levels";
        case JsonError::notObject:
            return "is not an object";
    }
    return "is not valid JSON";
}

std::optional<nlohmann::json> parseJson(std::string_view text, JsonError* error) {
    auto fail = [error](JsonError why) {
        if (error) *error = why;
        return std::nullopt;
    };
    // The parser takes a NUL byte for the end of the text and would ignore what follows; JSON
    // has no place for one, not even inside a string.
    if (text.find('\0') != std::string_view::npos) return fail(JsonError::malformed);
    if (nestsTooDeep(text)) return fail(JsonError::tooDeep);
    nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return fail(JsonError::malformed);
    return value;
}

std::optional<nlohmann::json> parseJsonObject(std::string_view text, JsonError* error) {
    auto value = parseJson(text, error);
    if (value && !value->is_object()) {
        if (error) *error = JsonError::notObject;
        return std::nullopt;
    }
    return value;
}

nlohmann::json parseJsonOrDiscarded(std::string_view text) {
    auto value = parseJson(text);
    return value ? std::move(*value) : nlohmann::json(nlohmann::json::value_t::discarded);
}

}  // namespace engine
