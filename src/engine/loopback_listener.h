// A small HTTP listener on 127.0.0.1 for the redirects that come back from the system browser
// (a desktop login). It never blocks: poll() accepts what has arrived, reads what the peers have
// sent, and answers each complete GET request with the page the caller gives for its target.
// A browser may open several connections (some stay silent); each is bounded in size and time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct LoopbackPage {
    int status = 200;  // 200, 400 or 404
    std::string html;
};

class LoopbackListener {
  public:
    static constexpr size_t kMaxRequestBytes = 8192;
    static constexpr size_t kMaxConnections = 8;
    static constexpr std::chrono::seconds kConnectionTimeout{10};

    // Listens on 127.0.0.1:port (0: a free port of the system's choice). Nothing when the port
    // cannot be had.
    static std::unique_ptr<LoopbackListener> open(uint16_t port = 0);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    uint16_t port() const { return port_; }

    // Accepts, reads and answers without waiting. `handler` gets the target of every complete GET
    // request ("/path?query") and gives its page; other methods are answered 400 without it. The
    // handler may destroy the listener only by deferring it (it runs inside poll).
    void poll(const std::function<LoopbackPage(std::string_view target)>& handler);

  private:
    struct Connection {
        int fd = -1;
        std::string received;
        std::chrono::steady_clock::time_point since;
    };
    LoopbackListener(int fd, uint16_t port) : fd_(fd), port_(port) {}
    void acceptWaiting();
    static void close(Connection& connection);

    int fd_ = -1;
    uint16_t port_ = 0;
    std::vector<Connection> connections_;
};

}  // namespace engine
