// The one way the engine and the game report a problem: one "tumblet: ..." line on standard
// error. Standard output is kept for the console lines the game prints on purpose.
#pragma once

#include <sstream>
#include <string_view>

namespace engine {

enum class LogLevel {
    debug,    // shown only with TUMBLET_LOG=debug
    info,     // something a maintainer may want to know
    warning,  // something went wrong; the game carries on
    error,    // something went wrong that stops what was asked
};

// Writes one line, whole, even from several threads at once.
void logLine(LogLevel level, std::string_view message);

// The parts are written one after another, as a stream would: log(LogLevel::warning, "cannot
// load ", path, ": ", why).
template <class... Parts>
void log(LogLevel level, const Parts&... parts) {
    std::ostringstream message;
    (message << ... << parts);
    logLine(level, message.str());
}

}  // namespace engine
