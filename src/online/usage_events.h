// Usage events ("logger"): one plain-HTTP form post per event to the maker's server, naming the
// device's operating system, its identifier and the event. Off while no host is set (the
// default). Posts still on the way when the logger goes are cancelled.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "engine/http.h"

namespace shell {
struct Context;
}

namespace online {

class UsageEvents {
  public:
    static constexpr const char* kPath = "/game/event.php";

    explicit UsageEvents(shell::Context& context);
    ~UsageEvents();
    UsageEvents(const UsageEvents&) = delete;
    UsageEvents& operator=(const UsageEvents&) = delete;

    void run() { send("run"); }    // once per start
    void play() { send("play"); }  // offered; nothing sends it
    void send(std::string_view event);

    // A usable host is set ("name" or "name:port").
    bool enabled() const { return !host_.empty(); }

    // The form body of an event; the values go in as they are.
    static std::string body(std::string_view deviceOS, std::string_view deviceID,
                            std::string_view event);
    // A host name or address with an optional port, and nothing else.
    static bool isHost(std::string_view host);

  private:
    shell::Context& context_;
    std::string host_;
    std::set<engine::HttpRequestId> outstanding_;
};

}  // namespace online
