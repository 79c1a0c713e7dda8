// A loopback HTTP peer that answers requests from a script, one step per request: drop the
// connection without an answer (a transport failure), hold it without ever answering, answer
// with a status and a body, or pass the request to a forwarder that gives the answer. Keeps every
// request it read. Its own thread; stopped by the destructor.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_util {

// One thread runs the whole exchange: it accepts a connection, reads one request, records it,
// takes the next step and carries that out before it accepts another, so steps are used up in the
// order the requests arrive. The script, the forwarder and the recorded requests are shared with
// the test's thread under one mutex. The port is settled before the thread starts, and the stop
// flag is atomic, so neither needs the lock. Polls are cut into 20 ms slices to let the
// destructor's flag be noticed soon.
class ScriptedPeer {
  public:
    struct Step {
        enum Kind { answer, drop, hang, forward } kind = answer;
        int status = 200;
        std::string body;
    };
    struct Request {
        std::string head, body;  // head: the request line and the headers
    };

    // `fallback` answers every request once the script has run out.
    ScriptedPeer() : ScriptedPeer(Step{}) {}
    explicit ScriptedPeer(Step fallback) : fallback_(std::move(fallback)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero, which lets the system choose a free one; getsockname then reads
        // back which it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(listener_, 16) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            // No thread runs after a failed set-up and port() stays 0; the destructor copes with
            // either state.
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedPeer() {
        // The order matters: once the thread has joined, nothing else uses the listener or the
        // held connections, so they can be closed without a lock.
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        for (int fd : held_) close(fd);
        if (listener_ >= 0) close(listener_);
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void push(Step step) {
        std::lock_guard lock(mutex_);
        script_.push_back(std::move(step));
    }
    // Answers the forward steps; runs on the peer's thread.
    void setForwarder(std::function<Step(const Request&)> forwarder) {
        std::lock_guard lock(mutex_);
        forwarder_ = std::move(forwarder);
    }
    std::vector<Request> requests() const {
        // The copy lets the caller look at the requests while the peer goes on adding to them.
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    void serve() {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            Request request;
            // An incomplete request is neither recorded nor charged a step from the script.
            if (!read(fd, request)) {
                close(fd);
                continue;
            }
            Step step;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
                if (script_.empty()) {
                    // Copied, not moved, because the fallback has to serve again.
                    step = fallback_;
                } else {
                    step = std::move(script_.front());
                    script_.pop_front();
                }
            }
            // The forwarder is called with the mutex released, so it may take its time or call
            // push() itself. The step it returns replaces this one and goes through the checks
            // below; without a forwarder the connection is dropped.
            if (step.kind == Step::forward) {
                std::function<Step(const Request&)> forwarder;
                {
                    std::lock_guard lock(mutex_);
                    forwarder = forwarder_;
                }
                step = forwarder ? forwarder(request) : Step{Step::drop};
            }
            if (step.kind == Step::hang) {
                // Left open, so the client sees neither an answer nor an end until the destructor
                // closes it.
                held_.push_back(fd);
                continue;
            }
            if (step.kind == Step::answer) {
                const std::string text = "HTTP/1.1 " + std::to_string(step.status) +
                                         " Scripted\r\nContent-Type: application/json\r\n"
                                         "Content-Length: " +
                                         std::to_string(step.body.size()) +
                                         "\r\nConnection: close\r\n\r\n" + step.body;
                size_t sent = 0;
                // A send may take part of the text. MSG_NOSIGNAL turns a client that has gone into
                // an error instead of a signal that would end the test process.
                while (sent < text.size()) {
                    const ssize_t n =
                        send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += static_cast<size_t>(n);
                }
            }
            close(fd);
        }
    }

    // The head and a body of Content-Length bytes.
    bool read(int fd, Request& request) {
        std::string data;
        char buffer[4096];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        size_t headEnd = std::string::npos, length = 0;
        while (std::chrono::steady_clock::now() < deadline && !stopping_) {
            // The 4 is the blank line after the head: a head of 50 bytes with a body of 10 is
            // complete at 64.
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + length) break;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            data.append(buffer, static_cast<size_t>(n));
            if (headEnd == std::string::npos &&
                (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
                std::string head = data.substr(0, headEnd);
                // Header names ignore case, so the search uses a lowered copy and the recorded
                // head keeps its spelling. Without the header the length stays 0.
                for (char& c : head)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                const size_t at = head.find("content-length:");
                if (at != std::string::npos) length = std::stoul(head.substr(at + 15));
            }
        }
        if (headEnd == std::string::npos || data.size() < headEnd + 4 + length) return false;
        request.head = data.substr(0, headEnd);
        request.body = data.substr(headEnd + 4, length);
        return true;
    }

    Step fallback_;
    std::function<Step(const Request&)> forwarder_;
    int listener_ = -1, port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::deque<Step> script_;
    std::vector<Request> requests_;
    std::vector<int> held_;
};

}  // namespace test_util
