/*
 * Serves HTTP/1.1, with or without TLS, from one event thread around epoll, and hands complete
 * requests to a worker pool. Bytes go from readSome() through parse() to dispatch(); the handler's
 * answer returns through Completions, whose eventfd wakes the loop, and leaves through respond()
 * and writeSome(). Connections and their maps belong to the event thread, while workers touch just
 * the handler and the Completions. A dropped connection stays in memory until sweep() at the end
 * of the loop's turn. useCertificate() and listen() come before serve(), which runs until stop().
 */
#include "http_server.h"

#include <arpa/inet.h>
#include <http_parser.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "log.h"
#include "worker_pool.h"

namespace server {

namespace {

using Clock = std::chrono::steady_clock;

// How long a refused connection is read from (and the bytes thrown away) before it is closed,
// so that the refusal reaches a client that is still sending.
constexpr auto kLinger = std::chrono::milliseconds(1000);
// Together with kLinger this bounds the closing phase: whichever limit is passed first ends the
// connection.
constexpr size_t kMostLingerBytes = 1024 * 1024;
// Checked before a header is added, so 64 are accepted and the 65th is answered with 431.
constexpr size_t kMostHeaders = 64;
// The size of the stack buffer in readSome(), and as much as one TLS record can carry.
constexpr size_t kReadChunk = 16 * 1024;
// Each connection has at most one request at the workers, so the queue only needs to hold as
// many as there are connections; past this the server is overloaded and says so.
constexpr size_t kMostQueued = 16 * 1024;
// Both the longest wait in epoll_wait and the least time between two scans for expired deadlines,
// so a deadline is noticed about one tick late at worst when the loop is not busy.
constexpr auto kTick = std::chrono::milliseconds(100);

struct SslFree {
    void operator()(SSL* s) const { SSL_free(s); }
};
struct SslCtxFree {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};

// The text takes 20 characters, well within the buffer. gmtime_r fills the caller's tm instead of
// one shared by the whole process.
std::string utcNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// The port is left out, so that connections from one host get the same text; perAddress uses it as
// its key. A family other than IPv4 and IPv6 gives "?".
std::string addressText(const sockaddr_storage& a) {
    char text[INET6_ADDRSTRLEN] = "?";
    if (a.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
    } else if (a.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, text, sizeof text);
    }
    return text;
}

std::string lowerCase(std::string_view text) {
    std::string out(text);
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast to unsigned char first.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// HTTP/1.1 keeps connections open by default, so a header is needed just for closing.
// Content-Length counts bytes: a body of "{}" gives 2. The client finds the end of the answer by
// it, so it must match the body exactly.
std::string answerText(const HttpAnswer& answer, bool keepAlive) {
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " +
                      statusText(answer.status) +
                      "\r\nContent-Type: application/json\r\nContent-Length: " +
                      std::to_string(answer.body.size()) + "\r\n";
    if (!keepAlive) out += "Connection: close\r\n";
    out += "\r\n";
    out += answer.body;
    return out;
}

// Answers handed back by the workers, for the event thread. Shared with every pending reply, so
// that a late one finds it even when the server is gone.
struct Done {
    // The connection's id and not its fd or a pointer: ids count up and are not handed out again,
    // while an fd number may belong to another client by the time the answer comes.
    uint64_t id;
    std::string peer;
    Clock::time_point started;
    HttpAnswer answer;
};

// The mutex guards ready alone. The last shared_ptr to go, the server's or a late reply's, closes
// the eventfd, so a worker does not write to a descriptor that has since been reused.
struct Completions {
    std::mutex mutex;
    std::vector<Done> ready;
    int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ~Completions() {
        if (wakeFd >= 0) close(wakeFd);
    }
    // An eventfd adds up what is written to it, so several wakes before the loop looks become one
    // event.
    void wake() const {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(wakeFd, &one, sizeof one);
    }
    void add(Done done) {
        {
            std::lock_guard lock(mutex);
            ready.push_back(std::move(done));
        }
        // Outside the lock, so that the event thread does not wake up just to wait for the mutex.
        wake();
    }
};

// A served request goes from waiting through reading, working and writing back to waiting. A
// refused one goes from reading to writing and then closing, which has no way back. Each phase
// sets its own deadline, and onEvent() decides by the phase what an event means.
enum class Phase {
    handshake,  // TLS set-up
    waiting,    // no byte of a request yet
    reading,    // a request has begun
    working,    // at the workers
    writing,    // the answer is leaving
    closing,    // refused: the rest of what the client sends is thrown away
};

// One client's socket and the state of its current request. The parser keeps a pointer to this
// object, so it must not move in memory; byFd holds it through a unique_ptr for that reason. Its
// destructor frees the SSL object but leaves fd open for sweep() or ~Impl to close.
struct Connection {
    uint64_t id = 0;
    int fd = -1;
    // Points at Impl::limits. The parser's callbacks are plain C functions without captures and
    // reach the limits through here.
    const HttpLimits* limits = nullptr;
    std::string peer;
    std::unique_ptr<SSL, SslFree> ssl;
    Phase phase = Phase::waiting;
    Clock::time_point deadline, started;
    uint32_t events = 0;  // what epoll watches for it
    // TLS may need to read in order to write, and the reverse. These flags record that, so that
    // onEvent() resumes the interrupted operation on the other kind of event.
    bool sslWantsRead = false, sslWantsWrite = false;
    bool dead = false;

    http_parser parser{};
    HttpRequest request;
    // Whether the last header callback carried a value. http_parser may hand over names and values
    // in pieces, and this tells the next piece of a name from the start of a new header.
    bool inValue = false;
    size_t headBytes = 0;
    bool complete = false, keepAlive = false, expectContinue = false;
    int refusal = 0;  // a status the reading itself ended in
    std::string why;
    std::string pending;  // bytes past the request, kept for the next one

    std::string out;
    size_t sent = 0;
    bool closeAfterWrite = false;
    size_t discarded = 0;

    // Resets what belongs to one request. pending is left alone, as it already holds the start of
    // the next one, and peer must be set before the first call because it is copied into the
    // request.
    void startRequest() {
        http_parser_init(&parser, HTTP_REQUEST);
        parser.data = this;
        request = HttpRequest{};
        request.peer = peer;
        inValue = false;
        headBytes = 0;
        complete = keepAlive = expectContinue = false;
        refusal = 0;
        why.clear();
    }
    // Records the refusal and returns 1, so that a parser callback can return the result directly.
    // The answer itself is sent by parse() once the parser has come back.
    int refuse(int status, std::string cause) {
        refusal = status;
        why = std::move(cause);
        return 1;
    }
};

Connection& of(http_parser* p) {
    return *static_cast<Connection*>(p->data);
}

// Adds up the bytes of path, header names and values over all callbacks of a request. With a limit
// of 8192, a total of 8192 passes and 8193 is refused.
int countHead(Connection& c, size_t length) {
    c.headBytes += length;
    return c.headBytes > c.limits->headBytes ? c.refuse(431, "the request head is too large") : 0;
}

}  // namespace

// Names are stored in lower case as they arrive, so lowering the wanted name makes the comparison
// ignore case. With duplicates the first one wins. A missing header and an empty one both give an
// empty view; the view points into this request and must not outlive it.
std::string_view HttpRequest::header(std::string_view name) const {
    const std::string wanted = lowerCase(name);
    for (const auto& [key, value] : headers) {
        if (key == wanted) return value;
    }
    return {};
}

const char* statusText(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 503:
            return "Service Unavailable";
        default:
            // A status without its own text falls back to its class: 500 and 502 read "Internal
            // Server Error", 418 reads "Bad Request".
            return status >= 500 ? "Internal Server Error" : "Bad Request";
    }
}

nlohmann::json refusalBody(int status) {
    // The game's client retries what reads "Bad Request"; the details say only what kind of
    // refusal it is, never which check failed.
    return nlohmann::json{{"message", status >= 500 ? "Internal Server Error" : "Bad Request"},
                          {"code", std::to_string(status)},
                          {"details", statusText(status)}};
}

// byFd owns the connections, byId points into them, and perAddress counts them by peer. admit()
// fills the three together and sweep() empties them together; a change to one alone would leave a
// dangling pointer or a wrong count.
struct HttpServer::Impl {
    HttpLimits limits;
    HttpHandler handler;
    std::unique_ptr<SSL_CTX, SslCtxFree> tls;
    int listenFd = -1, epollFd = -1;
    bool acceptPaused = false;
    std::atomic<bool> stopping{false};
    std::shared_ptr<Completions> completions = std::make_shared<Completions>();
    std::unordered_map<int, std::unique_ptr<Connection>> byFd;
    std::unordered_map<uint64_t, Connection*> byId;
    std::unordered_map<std::string, int> perAddress;
    std::vector<int> closed;  // fds of connections closed in this turn of the loop
    uint64_t nextId = 1;
    http_parser_settings parsing{};
    std::unique_ptr<WorkerPool> workers;

    Impl(HttpLimits l, HttpHandler h) : limits(l), handler(std::move(h)) {
        // This sets http_parser's limit for the whole process, not for one parser. It also covers
        // separators, which countHead() does not see; parse() turns its overflow error into the
        // same 431.
        http_parser_set_max_header_size(static_cast<uint32_t>(limits.headBytes));
        parsing.on_url = [](http_parser* p, const char* at, size_t n) {
            Connection& c = of(p);
            // Appended, since a path cut by the end of a read arrives in several calls.
            c.request.path.append(at, n);
            return countHead(c, n);
        };
        parsing.on_header_field = [](http_parser* p, const char* at, size_t n) {
            Connection& c = of(p);
            // A new header starts after a value, or when there is none yet. Otherwise this piece
            // continues the name: "Content-Le" followed by "ngth" ends up as one "content-length".
            if (c.inValue || c.request.headers.empty()) {
                if (c.request.headers.size() >= kMostHeaders) {
                    return c.refuse(431, "too many headers");
                }
                c.request.headers.emplace_back();
                c.inValue = false;
            }
            c.request.headers.back().first += lowerCase(std::string_view(at, n));
            return countHead(c, n);
        };
        parsing.on_header_value = [](http_parser* p, const char* at, size_t n) {
            Connection& c = of(p);
            c.inValue = true;
            c.request.headers.back().second.append(at, n);
            return countHead(c, n);
        };
        parsing.on_headers_complete = [](http_parser* p) {
            Connection& c = of(p);
            c.request.method = http_method_str(static_cast<http_method>(p->method));
            // Cuts off the query: "/run?x=1" becomes "/run". Without a '?' find gives npos, min
            // turns it into the size, and nothing is erased.
            c.request.path.erase(std::min(c.request.path.find('?'), c.request.path.size()));
            const size_t body = c.limits->bodyBytes;
            // ULLONG_MAX is http_parser's mark for no Content-Length. Chunked bodies announce no
            // size either, so on_body counts them as they come.
            if (!(p->flags & F_CHUNKED) && p->content_length != ULLONG_MAX &&
                p->content_length > body) {
                // From this callback, http_parser takes a 1 to mean that no body follows, not as
                // an error, so the message may still be reported complete. parse() therefore has
                // to look at refusal before complete.
                return c.refuse(
                    413, "a body of " + std::to_string(p->content_length) + " bytes was announced");
            }
            c.expectContinue = lowerCase(c.request.header("expect")) == "100-continue";
            return 0;
        };
        parsing.on_body = [](http_parser* p, const char* at, size_t n) {
            Connection& c = of(p);
            // Counted as it arrives, chunked or not: nothing past the cap is kept.
            if (c.request.body.size() + n > c.limits->bodyBytes) {
                return c.refuse(
                    413, "the body grew past " + std::to_string(c.limits->bodyBytes) + " bytes");
            }
            c.request.body.append(at, n);
            return 0;
        };
        parsing.on_message_complete = [](http_parser* p) {
            Connection& c = of(p);
            c.complete = true;
            c.keepAlive = http_should_keep_alive(p) != 0;
            // Stops the parser at the end of this request, so that bytes of a following one are
            // not parsed into it. parse() takes HPE_PAUSED for success and puts the rest into
            // pending.
            http_parser_pause(p, 1);
            return 0;
        };
        workers = std::make_unique<WorkerPool>(limits.workers, kMostQueued);
    }

    ~Impl() {
        workers.reset();  // every request at the workers is done before the rest goes
        // A Connection does not close its own fd. The SSL objects are freed after this, when the
        // map is destroyed.
        for (auto& [fd, c] : byFd) close(fd);
        if (listenFd >= 0) close(listenFd);
        if (epollFd >= 0) close(epollFd);
    }

    // Skips the system call when nothing changes, so callers may ask freely. A dead connection has
    // already been taken out of epoll.
    void watch(Connection& c, uint32_t events) {
        if (c.dead || events == c.events) return;
        epoll_event e{};
        e.events = events;
        e.data.fd = c.fd;
        epoll_ctl(epollFd, EPOLL_CTL_MOD, c.fd, &e);
        c.events = events;
    }

    // Closing is final at once; the memory goes at the end of the turn, so that no caller
    // further up holds a freed connection.
    void drop(Connection& c) {
        // Dropping twice must not put the fd on the closed list twice.
        if (c.dead) return;
        c.dead = true;
        epoll_ctl(epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
        closed.push_back(c.fd);
    }

    // Runs after the events of a turn are handled. Closing the fds no earlier means that accept4
    // cannot hand out the same number while events for the old connection are still in the batch,
    // and that expire() can drop connections while it walks byFd.
    void sweep() {
        for (int fd : closed) {
            auto it = byFd.find(fd);
            if (it == byFd.end()) continue;
            Connection& c = *it->second;
            byId.erase(c.id);
            if (--perAddress[c.peer] <= 0) perAddress.erase(c.peer);
            close(fd);
            byFd.erase(it);
        }
        // A closed connection has given back a descriptor, so accepting can be tried again. If
        // that is still not enough, acceptAll() pauses once more.
        if (!closed.empty() && acceptPaused) resumeAccepting();
        closed.clear();
    }

    // Writes time, peer, kind, status, duration and reason on one line; an empty kind becomes "-".
    // The caller passes the start time because the connection may be gone by now.
    static void logRequest(const std::string& peer, Clock::time_point started, const HttpAnswer& a,
                           std::string_view more = {}) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        log(utcNow(), " ", peer, " ", a.kind.empty() ? "-" : a.kind, " ", a.status, " ", ms.count(),
            "ms", a.why.empty() ? "" : " ", a.why, more);
    }

    // --- accepting

    void pauseAccepting() {
        // The listening socket stays registered with no events asked for. epoll is level-triggered
        // here, so leaving EPOLLIN on would wake the loop again and again for clients it cannot
        // accept.
        acceptPaused = true;
        epoll_event e{};
        e.data.fd = listenFd;
        epoll_ctl(epollFd, EPOLL_CTL_MOD, listenFd, &e);
    }
    void resumeAccepting() {
        acceptPaused = false;
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = listenFd;
        epoll_ctl(epollFd, EPOLL_CTL_MOD, listenFd, &e);
    }

    // Accepts until the backlog is empty, which accept4 reports as EAGAIN. An interrupted call, or
    // a client that left before it was accepted, does not end the loop.
    void acceptAll() {
        for (;;) {
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            const int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&address), &length,
                                   SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                // Out of descriptors: the waiting ones stay in the backlog until one closes.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    pauseAccepting();
                }
                return;
            }
            const std::string peer = addressText(address);
            // With a limit of 8, the eighth connection of an address is admitted and the ninth
            // refused. Dropped connections count until sweep() has run.
            if (perAddress[peer] >= limits.connectionsPerAddress) {
                refuseConnection(fd, peer);
                continue;
            }
            admit(fd, peer);
        }
    }

    void refuseConnection(int fd, const std::string& peer) {
        // Under TLS no handshake has taken place, so the client could not read a plain answer, and
        // the connection is just closed. Otherwise one send is tried without waiting, as the event
        // thread must not block here.
        if (!tls) {
            const std::string text = answerText({429, refusalBody(429).dump()}, false);
            [[maybe_unused]] const ssize_t n =
                send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        close(fd);
        log(utcNow(), " ", peer, " - 429 0ms too many connections from this address");
    }

    // Makes the socket a watched connection. The maps and the address count are touched last,
    // after every step that can fail, so the early returns need to close just the fd; the
    // unique_ptr frees the rest.
    void admit(int fd, const std::string& peer) {
        const int one = 1;
        // Sends small answers at once instead of holding them back to be joined with later data.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto owned = std::make_unique<Connection>();
        Connection& c = *owned;
        c.id = nextId++;
        c.fd = fd;
        c.limits = &limits;
        c.peer = peer;
        const auto now = Clock::now();
        if (tls) {
            c.ssl.reset(SSL_new(tls.get()));
            if (!c.ssl || SSL_set_fd(c.ssl.get(), fd) != 1) {
                close(fd);
                return;
            }
            SSL_set_accept_state(c.ssl.get());
            c.phase = Phase::handshake;
            c.deadline = now + limits.handshake;
        } else {
            c.phase = Phase::waiting;
            c.deadline = now + limits.idle;
        }
        c.startRequest();
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = fd;
        if (epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &e) != 0) {
            close(fd);
            return;
        }
        c.events = EPOLLIN;
        ++perAddress[peer];
        byId[c.id] = &c;
        byFd[fd] = std::move(owned);
    }

    // --- TLS set-up

    void handshake(Connection& c) {
        // SSL_get_error also looks at the thread's OpenSSL error queue. An old entry, perhaps from
        // another connection, would make a plain "try again" look like a failure, so the queue is
        // emptied before each TLS call whose result is examined.
        ERR_clear_error();
        const int r = SSL_accept(c.ssl.get());
        if (r == 1) {
            c.phase = Phase::waiting;
            c.deadline = Clock::now() + limits.idle;
            watch(c, EPOLLIN);
            // The first request may have come in together with the end of the handshake and
            // already lie inside the SSL object, where epoll cannot see it. Waiting for an event
            // could then last until the idle deadline.
            readSome(c);
            return;
        }
        const int error = SSL_get_error(c.ssl.get(), r);
        if (error == SSL_ERROR_WANT_READ) return watch(c, EPOLLIN);
        if (error == SSL_ERROR_WANT_WRITE) return watch(c, EPOLLOUT);
        drop(c);
    }

    // --- reading

    // One read of the socket: >0 bytes, 0 at the end, -1 when nothing is there now (the
    // connection is watched for what it waits for), -2 on an error.
    ssize_t receive(Connection& c, char* buffer, size_t size) {
        c.sslWantsWrite = false;
        if (!c.ssl) {
            const ssize_t n = recv(c.fd, buffer, size, 0);
            if (n >= 0) return n;
            // EINTR counts as nothing there: the socket is still watched, and epoll reports it
            // again if it has data.
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : -2;
        }
        ERR_clear_error();
        const int n = SSL_read(c.ssl.get(), buffer, static_cast<int>(size));
        if (n > 0) return n;
        const int error = SSL_get_error(c.ssl.get(), n);
        if (error == SSL_ERROR_WANT_READ) return -1;
        if (error == SSL_ERROR_WANT_WRITE) {
            c.sslWantsWrite = true;
            return -1;
        }
        // SSL_ERROR_ZERO_RETURN is the peer's orderly end of the TLS stream, the counterpart of
        // recv giving 0.
        return error == SSL_ERROR_ZERO_RETURN ? 0 : -2;
    }

    bool readable(const Connection& c) const {
        return !c.dead && (c.phase == Phase::waiting || c.phase == Phase::reading ||
                           c.phase == Phase::closing);
    }

    // Reads until nothing is left or the phase changes. The phase is tested again on each round
    // because parse() may have sent the request to the workers, answered it or dropped the
    // connection; later bytes then stay in the socket until this request is answered.
    void readSome(Connection& c) {
        char buffer[kReadChunk];
        while (readable(c)) {
            const ssize_t n = receive(c, buffer, sizeof buffer);
            if (n == -1) {
                watch(c, EPOLLIN | (c.sslWantsWrite ? EPOLLOUT : 0u));
                return;
            }
            // The end of the stream or an error closes the connection, even in the middle of a
            // request, without an answer.
            if (n <= 0) return drop(c);
            if (c.phase == Phase::closing) {
                c.discarded += static_cast<size_t>(n);
                if (c.discarded > kMostLingerBytes) drop(c);
                continue;
            }
            parse(c, buffer, static_cast<size_t>(n));
        }
    }

    // Feeds bytes to the parser, then acts on what its callbacks left in the connection: a refusal
    // first, then a complete request, then a client waiting for "100 Continue". If none applies,
    // the request is unfinished and the next read goes on from there.
    void parse(Connection& c, const char* data, size_t size) {
        if (c.phase == Phase::waiting) {
            c.phase = Phase::reading;
            c.started = Clock::now();
            // Set once, at the first byte, and not moved by later ones: the whole request has to
            // arrive within limits.request, however steadily its bytes trickle in.
            c.deadline = c.started + limits.request;
        }
        const size_t used = http_parser_execute(&c.parser, &parsing, data, size);
        const auto error = HTTP_PARSER_ERRNO(&c.parser);
        // When a callback refused, the parser may report an error as well. The callback's status
        // is the more exact one and is kept.
        if (c.refusal == 0 && error != HPE_OK && error != HPE_PAUSED) {
            c.refuse(error == HPE_HEADER_OVERFLOW ? 431 : 400,
                     std::string("a malformed request: ") + http_errno_name(error));
        }
        if (c.refusal != 0) {
            return respond(c, {c.refusal, refusalBody(c.refusal).dump(), "-", c.why}, true);
        }
        if (c.complete) {
            // used is where the parser stopped. If 700 bytes were read and the request took 500,
            // the last 200 wait in pending until written() parses them.
            c.pending.append(data + used, size - used);
            return dispatch(c);
        }
        // Reached just when the request is not complete, so a short body that came along with its
        // head gets no interim answer. An announced body that is too large has been refused above,
        // before the client is told to go on.
        if (c.expectContinue && c.request.body.empty()) {
            // The client waits for this before it sends the body. It is the only thing
            // written now, into an empty socket buffer.
            c.expectContinue = false;
            static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            if (c.ssl) {
                SSL_write(c.ssl.get(), kContinue, sizeof kContinue - 1);
            } else {
                [[maybe_unused]] const ssize_t n =
                    send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL);
            }
        }
    }

    // --- working

    void dispatch(Connection& c) {
        c.phase = Phase::working;
        c.deadline = Clock::time_point::max();
        // With no events asked for, epoll still reports errors and hang-ups, so a client that
        // leaves is noticed, while further requests stay in the kernel's buffer. The deadline
        // above is the largest there is, as the time at the workers is not limited here.
        watch(c, 0);
        // Shared by the copies of reply, so that the first answer wins. If the handler replies and
        // then throws, the 500 from the catch block is ignored.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        // Captures what a late answer needs by value, and the Completions by shared_ptr, but
        // neither this nor the connection: the handler may keep the reply and call it after both
        // are gone.
        HttpReply reply = [completions = completions, id = c.id, peer = c.peer, started = c.started,
                           answered](HttpAnswer a) {
            if (!answered->exchange(true)) completions->add({id, peer, started, std::move(a)});
        };
        HttpRequest request = std::move(c.request);
        const bool posted = workers->post([this, request = std::move(request), reply]() mutable {
            try {
                handler(std::move(request), reply);
            } catch (const std::exception& e) {
                reply({500, refusalBody(500).dump(), "-", std::string("a fault: ") + e.what()});
            }
        });
        // A full queue is answered from the event thread itself. refusal stays 0, so written()
        // closes at once without the lingering phase: the request has been read in full.
        if (!posted) respond(c, {503, refusalBody(503).dump(), "-", "every worker is busy"}, true);
    }

    void finishWork() {
        uint64_t count = 0;
        // Resets the eventfd before the answers are taken. The other way round, an answer added
        // between the two steps would have its wake cleared and would lie in ready until the next
        // one came.
        [[maybe_unused]] const ssize_t n = read(completions->wakeFd, &count, sizeof count);
        std::vector<Done> ready;
        {
            std::lock_guard lock(completions->mutex);
            ready.swap(completions->ready);
        }
        for (Done& done : ready) {
            auto it = byId.find(done.id);
            if (it == byId.end() || it->second->dead) {
                // A client that went away while its request was at work gets nothing.
                logRequest(done.peer, done.started, done.answer, " (the client had left)");
                continue;
            }
            respond(*it->second, std::move(done.answer), false);
        }
    }

    // --- writing

    void respond(Connection& c, HttpAnswer answer, bool refusedByReading) {
        // Every answer to a parsed or refused request passes through here. It is logged before it
        // is sent, so the logged time does not include the writing.
        logRequest(c.peer, c.started, answer);
        c.closeAfterWrite = refusedByReading || !c.keepAlive || stopping;
        c.out = answerText(answer, !c.closeAfterWrite);
        c.sent = 0;
        c.phase = Phase::writing;
        c.deadline = Clock::now() + limits.write;
        // After a refusal it is no longer certain where a next request would begin, so nothing
        // left over is parsed.
        if (refusedByReading) c.pending.clear();
        writeSome(c);
    }

    // Sends as much as the socket takes and keeps the position in sent, so that a later event goes
    // on from there. The write deadline was set in respond() and is not extended by progress.
    void writeSome(Connection& c) {
        c.sslWantsRead = false;
        while (c.sent < c.out.size()) {
            const char* data = c.out.data() + c.sent;
            const size_t size = c.out.size() - c.sent;
            ssize_t n = 0;
            if (c.ssl) {
                ERR_clear_error();
                const int r = SSL_write(c.ssl.get(), data, static_cast<int>(size));
                if (r <= 0) {
                    const int error = SSL_get_error(c.ssl.get(), r);
                    if (error == SSL_ERROR_WANT_WRITE) return watch(c, EPOLLOUT);
                    if (error == SSL_ERROR_WANT_READ) {
                        // TLS must read before it can go on writing. onEvent() then calls this
                        // method again on EPOLLIN, although the phase is writing.
                        c.sslWantsRead = true;
                        return watch(c, EPOLLIN);
                    }
                    return drop(c);
                }
                n = r;
            } else {
                // MSG_NOSIGNAL turns a write to a closed connection into an error return; without
                // it, SIGPIPE would end the process by default.
                n = send(c.fd, data, size, MSG_NOSIGNAL);
                if (n < 0) {
                    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                        return watch(c, EPOLLOUT);
                    }
                    return drop(c);
                }
            }
            c.sent += static_cast<size_t>(n);
        }
        written(c);
    }

    // Decides what follows a sent answer: close at once, linger after a refusal, or get ready for
    // the next request on the same connection.
    void written(Connection& c) {
        c.out.clear();
        if (c.closeAfterWrite) {
            if (c.refusal == 0) return drop(c);
            // Refused while the client may still be sending: say so, then stop listening.
            c.phase = Phase::closing;
            c.deadline = Clock::now() + kLinger;
            if (c.ssl) {
                SSL_shutdown(c.ssl.get());
            } else {
                // Closes the sending side alone. Closing the socket while unread data is arriving
                // can make the kernel send a reset, which may destroy the answer before the client
                // has read it.
                shutdown(c.fd, SHUT_WR);
            }
            watch(c, EPOLLIN);
            return readSome(c);
        }
        c.phase = Phase::waiting;
        c.deadline = Clock::now() + limits.idle;
        c.startRequest();
        watch(c, EPOLLIN);
        if (!c.pending.empty()) {
            // Moved out first, because parse() may append to c.pending when this piece holds yet
            // another request.
            const std::string next = std::move(c.pending);
            c.pending.clear();
            parse(c, next.data(), next.size());
        }
        // Data may already wait inside the SSL object without raising an event. If parse() has
        // just dispatched a request, readable() is false and this does nothing.
        readSome(c);
    }

    // --- the loop

    void onEvent(int fd, uint32_t events) {
        auto it = byFd.find(fd);
        // The fd may have no connection, and one dropped earlier in the same batch is still in the
        // map but dead. Both kinds of event are ignored.
        if (it == byFd.end()) return;
        Connection& c = *it->second;
        if (c.dead) return;
        if (events & EPOLLERR) return drop(c);
        // After our own shutdown, a hang-up is expected as soon as the client closes its side as
        // well. In the closing phase it is therefore handled below, after what is left has been
        // read.
        if ((events & EPOLLHUP) && c.phase != Phase::closing) return drop(c);
        const bool in = events & EPOLLIN, out = events & EPOLLOUT;
        switch (c.phase) {
            case Phase::handshake:
                if (in || out) handshake(c);
                break;
            case Phase::writing:
                if (out || (in && c.sslWantsRead)) writeSome(c);
                break;
            case Phase::working:
                break;
            default:
                if (in || (out && c.sslWantsWrite)) readSome(c);
                if (events & EPOLLHUP) drop(c);
                break;
        }
    }

    // Only a half-received request gets an answer, the 408; in other phases there is no request to
    // answer or the answer is already on its way. Requests at the workers have the largest
    // deadline and are passed over.
    void expire() {
        const auto now = Clock::now();
        for (auto& [fd, owned] : byFd) {
            Connection& c = *owned;
            if (c.dead || now < c.deadline) continue;
            if (c.phase == Phase::reading) {
                // Sets refusal, which makes written() linger instead of closing while the client
                // may still be sending.
                c.refuse(408, "the request did not arrive in time");
                respond(c, {408, refusalBody(408).dump(), "-", c.why}, true);
            } else {
                drop(c);
            }
        }
    }

    // Returns true after stop() and false when the set-up or epoll_wait fails. listen() must have
    // succeeded before, as a listenFd of -1 ends it at once.
    bool serve() {
        epollFd = epoll_create1(EPOLL_CLOEXEC);
        if (epollFd < 0 || listenFd < 0 || completions->wakeFd < 0) return false;
        for (int fd : {listenFd, completions->wakeFd}) {
            epoll_event e{};
            e.events = EPOLLIN;
            e.data.fd = fd;
            if (epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &e) != 0) return false;
        }
        // The most events taken in one turn, not a limit on connections: what does not fit is
        // reported by the next epoll_wait.
        std::vector<epoll_event> events(256);
        auto lastScan = Clock::now();
        while (!stopping) {
            const int n = epoll_wait(epollFd, events.data(), static_cast<int>(events.size()),
                                     static_cast<int>(kTick.count()));
            // A signal gives n = -1 with EINTR; the loop below then does nothing and the turn goes
            // on to the deadlines.
            if (n < 0 && errno != EINTR) return false;
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                if (fd == listenFd) {
                    acceptAll();
                } else if (fd == completions->wakeFd) {
                    finishWork();
                } else {
                    onEvent(fd, events[i].events);
                }
            }
            // The scan visits every connection, so a busy loop does it once per tick and not after
            // each batch.
            if (Clock::now() - lastScan >= kTick) {
                expire();
                lastScan = Clock::now();
            }
            sweep();
        }
        return true;
    }
};

HttpServer::HttpServer(HttpLimits limits, HttpHandler handler)
    : impl_(std::make_unique<Impl>(limits, std::move(handler))) {}

HttpServer::~HttpServer() = default;

// Switches the server to TLS 1.2 or later. The context is installed after the files have loaded
// and the key has been found to match the certificate, so a failure leaves impl_->tls as it was.
// admit() looks at tls for each new connection, so this belongs before serve().
bool HttpServer::useCertificate(const std::string& certFile, const std::string& keyFile,
                                std::string& error) {
    std::unique_ptr<SSL_CTX, SslCtxFree> ctx(SSL_CTX_new(TLS_server_method()));
    if (!ctx || SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) != 1 ||
        SSL_CTX_use_certificate_chain_file(ctx.get(), certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx.get(), keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(ctx.get()) != 1) {
        error = "cannot load the certificate or its key";
        return false;
    }
    SSL_CTX_set_options(ctx.get(), SSL_OP_NO_RENEGOTIATION);
    // Writes may stop half way on a full socket and go on later from the same answer; idle
    // connections give back their buffers.
    SSL_CTX_set_mode(ctx.get(), SSL_MODE_ENABLE_PARTIAL_WRITE |
                                    SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
    impl_->tls = std::move(ctx);
    return true;
}

// Binds the first address the host resolves to and returns the port in use, or nothing with the
// reason in error. Connections can queue in the backlog from here on, but are accepted once
// serve() runs.
std::optional<int> HttpServer::listen(const std::string& host, int port, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        error = "cannot resolve " + host;
        return std::nullopt;
    }
    // Frees the address list on each of the returns below.
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, freeaddrinfo);
    const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    // Rebinding over connections still closing is fine; a second live server never is (no
    // SO_REUSEPORT), so a port in use ends the start.
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, found->ai_addr, found->ai_addrlen) != 0 ||
        ::listen(fd, impl_->limits.backlog) != 0) {
        // The reason is taken before close(), which may change errno.
        error = errno == EADDRINUSE ? "the port " + service + " is in use"
                                    : std::string(std::strerror(errno));
        close(fd);
        return std::nullopt;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    // Asks the kernel for the real port: with port 0 it picks a free one, and the caller learns
    // which from the return value.
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    impl_->listenFd = fd;
    return bound.ss_family == AF_INET6
               ? ntohs(reinterpret_cast<const sockaddr_in6&>(bound).sin6_port)
               : ntohs(reinterpret_cast<const sockaddr_in&>(bound).sin_port);
}

bool HttpServer::serve() {
    return impl_->serve();
}

// May be called from another thread: the flag is atomic and the wake is a write to the eventfd.
// The flag is set first, so that the loop finds it when it wakes up.
void HttpServer::stop() {
    impl_->stopping = true;
    impl_->completions->wake();
}

}  // namespace server
