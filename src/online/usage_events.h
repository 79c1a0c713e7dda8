// Usage events ("logger"): one form post per event to the maker's server. Off while no host is
// set (the default).
#pragma once

#include <string_view>

namespace shell {
struct Context;
}

namespace online {

class UsageEvents {
  public:
    static constexpr const char* kPath = "/game/event.php";

    explicit UsageEvents(shell::Context& context);

    void run() { send("run"); }    // once per start
    void play() { send("play"); }  // offered; nothing sends it
    void send(std::string_view event);

    bool enabled() const;

  private:
    shell::Context& context_;
};

}  // namespace online
