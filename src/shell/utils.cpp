/*
 * Turns numbers and times into display text and cuts text at separators, keeping nothing between
 * calls. Given a double, comma_value makes plain decimal text and hands it to the text overload,
 * which does the grouping.
 */
#include "shell/utils.h"

#include <charconv>
#include <cmath>
#include <ctime>

namespace shell {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string numberText(double number) {
    if (number == 0) return "0";  // also -0
    char buffer[400];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
    if (ec != std::errc()) return std::to_string(number);
    return std::string(buffer, end);
}

}  // namespace

std::string comma_value(double number) {
    return comma_value(numberText(number));
}

std::string comma_value(std::string_view text) {
    size_t first = 0;
    while (first < text.size() && !isDigit(text[first])) ++first;
    // Text without a digit, such as "nan" or an empty one, comes back unchanged.
    if (first == text.size()) return std::string(text);
    // The head ends with the first digit; the run is the digits right after it.
    size_t runEnd = first + 1;
    while (runEnd < text.size() && isDigit(text[runEnd])) ++runEnd;
    const std::string_view head = text.substr(0, first);
    const std::string_view digits = text.substr(first, runEnd - first);
    std::string out(head);
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in when the number of digits still to write is a multiple of three: 1234567
        // gets one before the 2 and one before the 5. The i > 0 test keeps 123 from becoming ,123.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    out += text.substr(runEnd);
    return out;
}

int64_t get_timezone() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    utc.tm_isdst = -1;  // read the UTC clock as if it were local
    const std::time_t asLocal = std::mktime(&utc);
    // At UTC+7 the misread clock lies 25200 seconds before now, so the result is 25200.
    return static_cast<int64_t>(now) - static_cast<int64_t>(asLocal);
}

int64_t getTimeStamp() {
    // Formatting in local time adds the offset back, so it is taken off here first. The result is
    // no true epoch time.
    return static_cast<int64_t>(std::time(nullptr)) - get_timezone() + 25200;
}

std::string getStringFormat(int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&time, &local)) return {};
    char buffer[64];
    const size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buffer, length);
}

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    if (separator.empty()) return {std::string(text)};
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string_view::npos;
         at = text.find(separator, start)) {
        // ",a,,b," gives "a", "" and "b": a separator at the very start is skipped here, and the
        // check after the loop drops the empty end.
        if (!(at == 0 && start == 0)) pieces.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    if (start < text.size()) pieces.emplace_back(text.substr(start));
    return pieces;
}

}  // namespace shell
