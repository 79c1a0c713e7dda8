// Small helpers shared by the screens: number text, banner allowance, time and text functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/records.h"

namespace shell {

// The number as decimal text (whole numbers without a fraction, others as the shortest text
// that reads back the same) with "," before every group of three digits of its integer run.
std::string comma_value(double number);
// The same rule on a text: head up to the first digit, the digits after it, the tail untouched.
std::string comma_value(std::string_view text);

// Height kept free at the bottom for a banner ad; there is none.
constexpr int getScreenWithAds() {
    return 0;
}

// Local time minus UTC, in seconds.
int64_t get_timezone();
// Now, shifted so that getStringFormat shows the clock of UTC+7 wherever the device is.
int64_t getTimeStamp();
// "%Y-%m-%d %H:%M:%S" of the seconds in local time.
std::string getStringFormat(int64_t seconds);

// Pieces between separators: a leading empty piece and a trailing one are dropped, empty pieces
// between two separators are kept. The separator must not be empty (an empty one gives the text
// as one piece).
std::vector<std::string> split(std::string_view text, std::string_view separator);

// Records are JSON values with value semantics: a copy is already deep and cannot share parts,
// so cycles cannot arise either.
inline Record lh_deepcopy(const Record& value) {
    return value;
}

}  // namespace shell
