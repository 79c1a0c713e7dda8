// The server's one way to report: one "tumblet-server: ..." line on standard error, written
// whole even from several threads at once. Standard output carries only the "listening" line
// and the answer of --check-config.
#pragma once

#include <sstream>
#include <string_view>

namespace server {

void logLine(std::string_view message);

template <class... Parts>
void log(const Parts&... parts) {
    std::ostringstream message;
    (message << ... << parts);
    logLine(message.str());
}

}  // namespace server
