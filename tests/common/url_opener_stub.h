// A stand-in for the browser opener: a small shell script that appends one line per call to a log,
// "<number of arguments>:<first argument>", so a test sees exactly what the game asked to open.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/url_opener.h"

namespace test_util {

class UrlOpenerStub {
  public:
    // The script and its log live in `folder`.
    explicit UrlOpenerStub(const std::filesystem::path& folder)
        : program_(folder / "open-url.sh"), log_(folder / "opened-urls.txt") {
        std::ofstream(program_) << "#!/bin/sh\nprintf '%s\\n' \"$#:$1\" >> '" << log_.string()
                                << "'\n";
        chmod(program_.c_str(), 0755);
    }
    const std::filesystem::path& program() const { return program_; }

    // Every call so far, oldest first.
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Reaps until every program the opener started has ended; false if one still runs after a
    // generous while.
    static bool waitUntilDone(engine::UrlOpener& opener) {
        for (int i = 0; i < 2000 && opener.running() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            opener.reap();
        }
        return opener.running() == 0;
    }

  private:
    std::filesystem::path program_, log_;
};

}  // namespace test_util
