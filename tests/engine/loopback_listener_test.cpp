/*
 * Drives LoopbackListener with real local HTTP clients and raw sockets. Clients run on their own
 * threads, while pollUntil() keeps calling poll() on the test thread, which is where the handler
 * is passed in. Checks compare the status each client got with what the handler recorded.
 */
#include "engine/loopback_listener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace engine {
namespace {

using namespace std::chrono_literals;

// A raw connection to the listener, for what a browser does besides plain requests.
int connectTo(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes the handshake for a listening socket, so this returns without a poll().
    // On success the caller owns the descriptor and must close it.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Polls the listener until the future is ready (the peer runs on its own thread).
template <class T>
T pollUntil(LoopbackListener& listener, std::future<T>& peer,
            const std::function<LoopbackPage(std::string_view)>& handler) {
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    // The 1 ms wait also paces the loop. After 20 s polling stops, but get() still blocks until
    // the client gives up by itself.
    while (peer.wait_for(1ms) != std::future_status::ready &&
           std::chrono::steady_clock::now() < giveUp) {
        listener.poll(handler);
    }
    return peer.get();
}

TEST(LoopbackListener, AnswersEachGetWithTheHandlersPageAndRefusesOtherMethods) {
    auto listener = LoopbackListener::open();
    ASSERT_TRUE(listener);
    ASSERT_GT(listener->port(), 0);
    std::vector<std::string> targets;
    auto handler = [&targets](std::string_view target) {
        targets.emplace_back(target);
        return target.starts_with("/?") ? LoopbackPage{200, "<p>thanks</p>"}
                                        : LoopbackPage{404, "<p>no</p>"};
    };

    httplib::Client client("127.0.0.1", listener->port());
    // The three tasks share one client, which works because each future is collected before the
    // next task starts.
    auto get = std::async(std::launch::async, [&client] {
        auto r = client.Get("/?code=a%20b&state=s");
        return r ? std::to_string(r->status) + " " + r->body : std::string("no answer");
    });
    EXPECT_EQ(pollUntil(*listener, get, handler), "200 <p>thanks</p>");
    auto other = std::async(std::launch::async, [&client] {
        auto r = client.Get("/favicon.ico");
        return r ? r->status : 0;
    });
    EXPECT_EQ(pollUntil(*listener, other, handler), 404);
    auto post = std::async(std::launch::async, [&client] {
        auto r = client.Post("/?code=x", "body", "text/plain");
        return r ? r->status : 0;
    });
    EXPECT_EQ(pollUntil(*listener, post, handler), 400);
    // The query arrives still encoded, %20 included, and the POST target is absent because it was
    // refused before the handler.
    EXPECT_EQ(targets, (std::vector<std::string>{"/?code=a%20b&state=s", "/favicon.ico"}));
}

// A browser's spare connection that never speaks does not hold up the one that carries the
// redirect, and a request larger than the bound is refused without reaching the handler.
TEST(LoopbackListener, SilentAndOversizedConnectionsDoNotReachTheHandler) {
    auto listener = LoopbackListener::open();
    ASSERT_TRUE(listener);
    // Opened before the other clients, so it is already waiting when their requests come.
    int silent = connectTo(listener->port());
    ASSERT_GE(silent, 0);
    int handled = 0;
    auto handler = [&handled](std::string_view) {
        ++handled;
        return LoopbackPage{200, "ok"};
    };

    auto oversized = std::async(std::launch::async, [port = listener->port()] {
        httplib::Client client("127.0.0.1", port);
        // The padding alone equals the bound, so the request line and headers push the request
        // over it.
        auto r = client.Get("/?pad=" + std::string(LoopbackListener::kMaxRequestBytes, 'x'));
        return r ? r->status : 0;
    });
    EXPECT_EQ(pollUntil(*listener, oversized, handler), 400);
    auto normal = std::async(std::launch::async, [port = listener->port()] {
        httplib::Client client("127.0.0.1", port);
        auto r = client.Get("/?code=1");
        return r ? r->status : 0;
    });
    EXPECT_EQ(pollUntil(*listener, normal, handler), 200);
    // Only the normal request counts; the oversized one got its 400 without a handler call.
    EXPECT_EQ(handled, 1);
    ::close(silent);
}

TEST(LoopbackListener, ATakenPortGivesNothing) {
    // Stays open to the end of the test, so its port is still taken when the second open() asks
    // for it.
    auto first = LoopbackListener::open();
    ASSERT_TRUE(first);
    EXPECT_FALSE(LoopbackListener::open(first->port()));
}

}  // namespace
}  // namespace engine
