/*
 * Serves one request per connection over non-blocking sockets, moved on only when the owner calls
 * poll(). Each poll first takes in waiting connections, then reads what every peer has sent into
 * its own buffer, so a request may arrive in pieces over several polls. Once the blank line after
 * the headers is there, the request line is parsed, the handler's page is sent and the socket is
 * closed. A closed connection is marked with fd -1 and leaves connections_ at the end of the poll.
 */
#include "engine/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace engine {

namespace {

const char* reasonOf(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 404:
            return "Not Found";
        default:
            return "Bad Request";
    }
}

// Small answers fit the socket's buffer whole; a peer that does not take them is dropped.
void sendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // peer that has gone into an error instead of a SIGPIPE, which would end the process by
        // default.
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

void answer(int fd, const LoopbackPage& page) {
    // Any other status becomes 400, so that the number always agrees with the words from
    // reasonOf().
    const int status = page.status == 200 || page.status == 404 ? page.status : 400;
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) +
                      "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                      std::to_string(page.html.size()) +
                      "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + page.html;
    sendAll(fd, out);
}

}  // namespace

std::unique_ptr<LoopbackListener> LoopbackListener::open(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    // A fixed port comes back at once after the previous login, without waiting out TIME_WAIT.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Bound to the loopback address alone, so other machines cannot connect.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // getsockname() writes the bound address back, which is how the real port becomes known when 0
    // was asked for.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, static_cast<int>(kMaxConnections)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<LoopbackListener>(new LoopbackListener(fd, ntohs(address.sin_port)));
}

LoopbackListener::~LoopbackListener() {
    for (Connection& c : connections_) close(c);
    if (fd_ >= 0) ::close(fd_);
}

void LoopbackListener::close(Connection& connection) {
    if (connection.fd >= 0) ::close(connection.fd);
    // Marks the connection as closed, so that a second call cannot close a descriptor number the
    // system has since given to something else.
    connection.fd = -1;
}

void LoopbackListener::acceptWaiting() {
    while (true) {
        // On Linux an accepted socket does not inherit the listener's non-blocking mode; without
        // the flag here, recv() in poll() would wait for a silent peer.
        int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // nothing more waiting (or a passing failure: next poll)
        }
        // The oldest silent connection makes room: a browser's spare sockets never crowd out the
        // one that carries the request.
        if (connections_.size() >= kMaxConnections) {
            close(connections_.front());
            connections_.erase(connections_.begin());
        }
        // New connections go to the back, which keeps the oldest at the front for the removal
        // above. The time is that of the accept and is not renewed by later bytes, so a peer that
        // sends slowly runs out of time as well.
        connections_.push_back(Connection{fd, {}, std::chrono::steady_clock::now()});
    }
}

void LoopbackListener::poll(const std::function<LoopbackPage(std::string_view)>& handler) {
    acceptWaiting();
    const auto now = std::chrono::steady_clock::now();
    for (Connection& c : connections_) {
        char buffer[2048];
        bool open = true;
        // Reading stops once the limit is passed, so a buffer holds at most 8192 + 2048 bytes
        // however much the peer sends.
        while (open && c.received.size() <= kMaxRequestBytes) {
            ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                c.received.append(buffer, static_cast<size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                // An empty socket leaves the connection open for the next poll; an end of data (n
                // is 0) or another error does not.
                open = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
                break;
            }
        }
        // Looked for before `open` is considered, so a peer that sent its whole request and then
        // shut its side still gets an answer.
        const size_t headEnd = c.received.find("\r\n\r\n");
        if (headEnd == std::string::npos || headEnd > kMaxRequestBytes) {
            if (c.received.size() > kMaxRequestBytes) {
                answer(c.fd, {400, "<p>The request is too large.</p>"});
                close(c);
            } else if (!open || now - c.since > kConnectionTimeout) {
                close(c);
            }
            continue;
        }
        // "GET /path?query HTTP/1.1": only the request line matters here.
        std::string_view line(c.received.data(), c.received.find("\r\n"));
        const size_t space = line.find(' ');
        const size_t lastSpace = line.rfind(' ');
        // A line with a single space has lastSpace equal to space and is refused. In "GET /a?b=1
        // HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters from 4.
        if (space == std::string_view::npos || lastSpace <= space ||
            line.substr(0, space) != "GET" || line.substr(lastSpace + 1).rfind("HTTP/", 0) != 0) {
            answer(c.fd, {400, "<p>Bad request.</p>"});
        } else {
            // The target is a view into this connection's buffer, so the handler must copy
            // whatever it keeps.
            answer(c.fd, handler(line.substr(space + 1, lastSpace - space - 1)));
        }
        close(c);
    }
    // Removed only now, since erasing inside the loop would invalidate its iterators. The order of
    // the rest is kept, as acceptWaiting() needs.
    std::erase_if(connections_, [](const Connection& c) { return c.fd < 0; });
}

}  // namespace engine
