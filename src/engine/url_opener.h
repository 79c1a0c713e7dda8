// Opens web addresses in the system's browser by running one configured program (xdg-open on a
// desktop) with the address as its only argument. The program is started directly, never through
// a shell, so nothing in an address can become a command; the frame never waits for it, and every
// child is reaped in the frame's delivery step.
#pragma once

#include <sys/types.h>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class UrlOpener {
  public:
    static constexpr const char* kDesktopCommand = "xdg-open";

    // `command` is a program name (looked up in PATH) or a path; empty opens nothing.
    explicit UrlOpener(std::string command) : command_(std::move(command)) {}
    ~UrlOpener();
    UrlOpener(const UrlOpener&) = delete;
    UrlOpener& operator=(const UrlOpener&) = delete;

    void setCommand(std::string command) { command_ = std::move(command); }
    const std::string& command() const { return command_; }

    // Starts the program for an http or https address. False, after one line on stderr, when the
    // address is refused, no program is set, or it could not be started.
    bool open(std::string_view url);

    // Collects the programs that have ended (frame step 7); one line on stderr for each that
    // failed.
    void reap();
    size_t running() const { return children_.size(); }

    // True for "http://..." and "https://..." (any case) with a host part and no spaces or control
    // characters.
    static bool isWebAddress(std::string_view url);

  private:
    std::string command_;
    std::vector<pid_t> children_;
};

}  // namespace engine
