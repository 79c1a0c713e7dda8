#include "engine/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace engine {

namespace {

bool debugWanted() {
    static const bool wanted = [] {
        const char* setting = std::getenv("TUMBLET_LOG");
        return setting && std::strcmp(setting, "debug") == 0;
    }();
    return wanted;
}

}  // namespace

void logLine(LogLevel level, std::string_view message) {
    if (level == LogLevel::debug && !debugWanted()) return;
    std::string line = "tumblet: ";
    line += message;
    if (line.back() != '\n') line += '\n';
    // One write per line: stdio locks the stream for the call, so lines never interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace engine
