#include "log.h"

#include <cstdio>
#include <string>

namespace server {

void logLine(std::string_view message) {
    std::string line = "tumblet-server: ";
    line += message;
    line += '\n';
    // One write per line: stdio locks the stream for the call, so lines never interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace server
