#include "engine/http.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/files.h"
#include "engine/worker.h"

namespace engine {

namespace {

struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlFree {
    void operator()(char* text) const { curl_free(text); }
};
using MultiPtr = std::unique_ptr<CURLM, MultiCleanup>;
using EasyPtr = std::unique_ptr<CURL, EasyCleanup>;
using SlistPtr = std::unique_ptr<curl_slist, SlistFree>;
using CurlText = std::unique_ptr<char, CurlFree>;
struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlPtr = std::unique_ptr<CURLU, UrlCleanup>;

bool curlReady() {
    // Once per process; never undone, since other handles may live until exit.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

constexpr long kMaxRedirects = 5;
// Sockets handled in one turn of the driver; the others stay ready for the next.
constexpr int kMostEventsPerTurn = 32;
// How often the driver looks whether the certificates have loaded, while a transfer waits.
constexpr int kCertificateCheckMs = 5;

// A file descriptor closed with its owner: the epoll set of every transfer's socket, and the
// event that wakes the driver.
class OwnedFd {
  public:
    explicit OwnedFd(int fd) : fd_(fd) {}
    ~OwnedFd() {
        if (fd_ >= 0) close(fd_);
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

using StorePtr = std::shared_ptr<X509_STORE>;

// The certificates of a PEM file and the lookup in a hashed folder, as libcurl would set them up
// for each connection; nothing when stopped first. A file of many certificates takes tens of
// milliseconds, so it is read one certificate at a time and the reading stops when told.
StorePtr loadStore(const std::string& file, const std::string& folder,
                   const std::atomic<bool>& stop) {
    // The first TLS context of the process sets up OpenSSL's tables: here rather than in a frame.
    SSL_CTX_free(SSL_CTX_new(TLS_client_method()));
    StorePtr store(X509_STORE_new(), X509_STORE_free);
    if (!store) return nullptr;
    if (BIO* in = file.empty() ? nullptr : BIO_new_file(file.c_str(), "r")) {
        while (!stop) {
            X509* certificate = PEM_read_bio_X509_AUX(in, nullptr, nullptr, nullptr);
            if (!certificate) break;
            X509_STORE_add_cert(store.get(), certificate);
            X509_free(certificate);
        }
        BIO_free(in);
    }
    if (!folder.empty()) X509_STORE_load_path(store.get(), folder.c_str());
    ERR_clear_error();  // the end of the file reads as an error
    // As libcurl sets it: a certificate of the file may anchor a chain that goes on above it.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
    return stop ? nullptr : store;
}

// libcurl's own choice of certificates, for the prepared store to hold the same.
std::pair<std::string, std::string> defaultCertificates() {
    EasyPtr probe(curl_easy_init());
    char* file = nullptr;
    char* folder = nullptr;
    if (probe) {
        curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &file);
        curl_easy_getinfo(probe.get(), CURLINFO_CAPATH, &folder);
    }
    return {file ? file : "", folder ? folder : ""};
}

// Called by libcurl as it sets up a connection: the prepared certificates replace the empty set.
CURLcode usePreparedStore(CURL*, void* context, void* store) {
    auto* prepared = static_cast<X509_STORE*>(store);
    X509_STORE_up_ref(prepared);
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(context), prepared);
    return CURLE_OK;
}

// Where a URL leads: its scheme, host and port (the scheme's own port when it names none).
struct Origin {
    std::string scheme, host, port;
    bool operator==(const Origin&) const = default;
};

std::optional<Origin> originOf(const std::string& url) {
    UrlPtr parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return {};
    Origin origin;
    for (auto [part, into] :
         {std::pair{CURLUPART_SCHEME, &origin.scheme}, std::pair{CURLUPART_HOST, &origin.host},
          std::pair{CURLUPART_PORT, &origin.port}}) {
        char* text = nullptr;
        if (curl_url_get(parsed.get(), part, &text, CURLU_DEFAULT_PORT) != CURLUE_OK) return {};
        CurlText owned(text);
        *into = text;
    }
    for (char& c : origin.host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return origin;
}

bool isRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Why a redirect from `request` to `target` is not followed; nothing when it may be. A request
// that carries a body or headers of its own goes nowhere but where it was sent, so that neither
// reaches another host; what began over TLS stays on it.
std::optional<std::string> whyNotFollowed(const HttpRequest& request, const std::string& target) {
    const auto from = originOf(request.url);
    const auto to = originOf(target);
    if (!from || !to || (to->scheme != "http" && to->scheme != "https"))
        return "redirect to an address that is not HTTP";
    const std::string where = to->scheme + "://" + to->host + ":" + to->port;
    if (from->scheme == "https" && to->scheme != "https")
        return "redirect from HTTPS to plain HTTP (" + where + ") not followed";
    const bool ownParts =
        !request.body.empty() || !request.headers.empty() || request.method != "GET";
    if (ownParts && *from != *to)
        return "redirect of a request with a body or headers to another host (" + where +
               ") not followed";
    return {};
}

}  // namespace

// libcurl runs on a driver thread of its own: making a TLS connection costs tens of milliseconds
// the first time and a few tenths of one after that, which no frame should pay. The driver sleeps
// on the epoll set of the transfers' sockets, libcurl's timer and a wake-up event; requests,
// cancels and finished transfers cross between it and the event thread through lists under one
// mutex. A transfer belongs to one thread at a time: the event thread sets it up, the driver runs
// it, and its answer comes back to the event thread, which calls back from poll().
struct Http::Impl {
    using Clock = std::chrono::steady_clock;

    struct Transfer {
        ~Transfer() {
            if (multi) curl_multi_remove_handle(multi, easy.get());
        }
        HttpRequestId id = 0;
        HttpRequest request;
        std::function<void(const HttpResponse&)> done;
        HttpResponse response;
        EasyPtr easy;
        SlistPtr headers;
        CURLM* multi = nullptr;              // set while the easy handle is added
        bool usesPreparedStore = false;      // checked against the prepared certificates
        std::shared_future<StorePtr> store;  // those certificates, for the driver
        long redirects = 0;
        bool tooLarge = false;
        std::string unfollowed;  // why the redirect that answered was not followed
        char errorText[CURL_ERROR_SIZE] = {};
    };
    using TransferPtr = std::unique_ptr<Transfer>;

    static size_t onData(char* data, size_t size, size_t count, void* user) {
        auto& transfer = *static_cast<Transfer*>(user);
        size_t n = size * count;
        if (transfer.response.body.size() + n > transfer.request.maxBytes) {
            transfer.tooLarge = true;
            return 0;  // aborts the transfer
        }
        transfer.response.body.append(data, n);
        return n;
    }

    bool setUp(Transfer& t) {
        t.easy.reset(curl_easy_init());
        if (!t.easy) return false;
        CURL* e = t.easy.get();
        const HttpRequest& r = t.request;
        bool ok = curl_easy_setopt(e, CURLOPT_URL, r.url.c_str()) == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
        if (!ok) return false;
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        // Every answer is bounded in time: no time given is the default one, not none.
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS,
                         r.timeoutMs > 0 ? r.timeoutMs : HttpRequest{}.timeoutMs);
        // Redirects are followed here, one by one, to choose which (see follow()).
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.maxBytes));
        curl_easy_setopt(e, CURLOPT_USERAGENT, "Tumblet/" TUMBLET_VERSION);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onData);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText);
        curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
        if (!r.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, r.caFile.c_str());
        // Any request may be sent on to an HTTPS address, so any waits for the certificates.
        t.usesPreparedStore = r.caFile.empty() && store.valid();
        if (t.usesPreparedStore) t.store = store;

        if (r.method == "POST") {
            curl_easy_setopt(e, CURLOPT_POST, 1L);
        } else if (r.method != "GET") {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        }
        if (r.method != "GET" || !r.body.empty()) {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(r.body.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
        }
        for (const auto& [name, value] : r.headers) {
            std::string line = name + ": " + value;
            curl_slist* grown = curl_slist_append(t.headers.get(), line.c_str());
            if (!grown) return false;
            t.headers.release();
            t.headers.reset(grown);
        }
        if (t.headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers.get());
        return true;
    }

    static bool storeReady(const Transfer& t) {
        return t.store.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    // Hands the transfer to libcurl; one that waited for the certificates gets them now (or
    // libcurl's own loading, should they have failed to load).
    bool begin(Transfer& t) {
        CURL* e = t.easy.get();
        if (t.usesPreparedStore) {
            if (const StorePtr& prepared = t.store.get()) {
                curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
                curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
                curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &usePreparedStore);
                curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, prepared.get());
            }
        }
        if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) return false;
        t.multi = multi.get();
        return true;
    }

    // The transfers that waited for the certificates, in the order they were asked for.
    void beginWaiting() {
        // They all wait for the same certificates: the first still running tells for all.
        for (HttpRequestId id : waiting) {
            auto it = running.find(id);
            if (it == running.end()) continue;
            if (!storeReady(*it->second)) return;
            break;
        }
        for (HttpRequestId id : waiting) {
            auto it = running.find(id);
            if (it == running.end()) continue;  // cancelled meanwhile
            if (!begin(*it->second)) {
                it->second->response.error = "could not start the request";
                finish(std::move(it->second));
                running.erase(it);
            }
        }
        waiting.clear();
    }

    // Sends a transfer that was answered with a redirect on to where it points, when it may go
    // there: true when it is running again. A redirect it may not follow fails it.
    bool follow(Transfer& t) {
        CURL* e = t.easy.get();
        long status = 0;
        char* location = nullptr;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location);
        if (!isRedirect(status) || !location) return false;
        const std::string target = location;
        auto refused = t.redirects >= kMaxRedirects
                           ? std::optional<std::string>(
                                 "more than " + std::to_string(kMaxRedirects) + " redirects")
                           : whyNotFollowed(t.request, target);
        if (refused) {
            t.unfollowed = std::move(*refused);
            return false;
        }
        ++t.redirects;
        // As browsers do: only 307 and 308 send a POST on again; the others fetch the new place.
        if ((status == 301 || status == 302 || status == 303) && t.request.method != "GET") {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, nullptr);
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        }
        t.response.body.clear();
        t.errorText[0] = '\0';
        if (curl_easy_setopt(e, CURLOPT_URL, target.c_str()) != CURLE_OK ||
            curl_multi_add_handle(multi.get(), e) != CURLM_OK) {
            t.unfollowed = "could not follow the redirect";
            return false;
        }
        t.multi = multi.get();
        return true;
    }

    // Turns a finished transfer into its answer; downloads reach their file here.
    static void conclude(Transfer& t, CURLcode code) {
        HttpResponse& r = t.response;
        curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &r.status);
        if (code == CURLE_OK && !t.unfollowed.empty()) {
            r.ok = false;
            r.body.clear();
            r.error = t.unfollowed;
            return;
        }
        if (code != CURLE_OK) {
            r.ok = false;
            r.body.clear();
            if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
                r.error = "answer larger than " + std::to_string(t.request.maxBytes) + " bytes";
            } else {
                r.error = t.errorText[0] ? t.errorText : curl_easy_strerror(code);
            }
            return;
        }
        r.ok = true;
        if (!t.request.downloadPath.empty() && r.status >= 200 && r.status < 300) {
            if (!Files::writeAtomic(t.request.downloadPath, r.body)) {
                r.ok = false;
                r.error = "could not write the download";
            }
            r.body.clear();
        }
    }

    // Finished transfers wait here for their callbacks, so a callback can still cancel them.
    Transfer* find(std::vector<TransferPtr>& list, HttpRequestId id) {
        for (auto& t : list) {
            if (t && t->id == id) return t.get();
        }
        return nullptr;
    }

    static int onSocket(CURL*, curl_socket_t socket, int what, void* user, void*) {
        const int epoll = static_cast<Impl*>(user)->epoll.get();
        if (what == CURL_POLL_REMOVE) {
            epoll_ctl(epoll, EPOLL_CTL_DEL, socket, nullptr);
            return 0;
        }
        epoll_event event{};
        event.events =
            ((what & CURL_POLL_IN) ? EPOLLIN : 0u) | ((what & CURL_POLL_OUT) ? EPOLLOUT : 0u);
        event.data.fd = socket;
        if (epoll_ctl(epoll, EPOLL_CTL_MOD, socket, &event) != 0 && errno == ENOENT) {
            epoll_ctl(epoll, EPOLL_CTL_ADD, socket, &event);
        }
        return 0;
    }

    static int onTimer(CURLM*, long timeoutMs, void* user) {
        Impl& m = *static_cast<Impl*>(user);
        m.timerSet = timeoutMs >= 0;
        if (m.timerSet) m.timerDue = Clock::now() + std::chrono::milliseconds(timeoutMs);
        return 0;
    }

    void wake() {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wakeEvent.get(), &one, sizeof one);
    }

    // How long the driver may sleep: until libcurl's timer, a little while when a transfer waits
    // for the certificates, or until woken.
    int sleepMs() const {
        int ms = -1;
        if (timerSet) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(timerDue - Clock::now());
            ms = static_cast<int>(std::max<long long>(0, left.count()));
        }
        if (!waiting.empty()) ms = ms < 0 ? kCertificateCheckMs : std::min(ms, kCertificateCheckMs);
        return ms;
    }

    // The driver's loop: until the Http goes.
    void drive() {
        epoll_event events[kMostEventsPerTurn];
        std::vector<TransferPtr> arrived;
        std::vector<HttpRequestId> dropped;
        while (true) {
            const int ready = epoll_wait(epoll.get(), events, kMostEventsPerTurn, sleepMs());
            int stillRunning = 0;
            for (int i = 0; i < ready; ++i) {
                if (events[i].data.fd == wakeEvent.get()) {
                    uint64_t count = 0;
                    [[maybe_unused]] const ssize_t drained =
                        ::read(wakeEvent.get(), &count, sizeof count);
                    continue;
                }
                const uint32_t what = events[i].events;
                const int flags = ((what & EPOLLIN) ? CURL_CSELECT_IN : 0) |
                                  ((what & EPOLLOUT) ? CURL_CSELECT_OUT : 0) |
                                  ((what & (EPOLLERR | EPOLLHUP)) ? CURL_CSELECT_ERR : 0);
                curl_multi_socket_action(multi.get(), events[i].data.fd, flags, &stillRunning);
            }
            if (timerSet && Clock::now() >= timerDue) {
                timerSet = false;
                curl_multi_socket_action(multi.get(), CURL_SOCKET_TIMEOUT, 0, &stillRunning);
            }
            {
                std::lock_guard lock(mutex);
                if (stopping) return;
                arrived.swap(incoming);
                dropped.swap(cancelled);
            }
            for (TransferPtr& t : arrived) start(std::move(t));
            arrived.clear();
            for (HttpRequestId id : dropped) running.erase(id);
            dropped.clear();
            beginWaiting();
            collectFinished();
        }
    }

    // A transfer handed over by request(): begun, or kept until the certificates are there.
    void start(TransferPtr t) {
        const HttpRequestId id = t->id;
        if (t->usesPreparedStore && !storeReady(*t)) {
            waiting.push_back(id);
        } else if (!begin(*t)) {
            t->response.error = "could not start the request";
            finish(std::move(t));
            return;
        }
        running.emplace(id, std::move(t));
    }

    // The transfers libcurl has done with: sent on after a redirect, or answered.
    void collectFinished() {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
            if (!t) continue;
            CURLcode code = message->data.result;
            auto it = running.find(t->id);
            if (it == running.end()) continue;
            curl_multi_remove_handle(multi.get(), t->easy.get());
            t->multi = nullptr;
            if (code == CURLE_OK && follow(*t)) continue;
            TransferPtr done = std::move(it->second);
            running.erase(it);
            conclude(*done, code);
            finish(std::move(done));
        }
    }

    void finish(TransferPtr t) {
        std::lock_guard lock(mutex);
        finished.push_back(std::move(t));
    }

    // Declared first: libcurl reports sockets leaving until the last handle is gone.
    OwnedFd epoll{epoll_create1(EPOLL_CLOEXEC)};
    OwnedFd wakeEvent{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    // The driver's own.
    bool timerSet = false;
    Clock::time_point timerDue;
    MultiPtr multi;
    std::unordered_map<HttpRequestId, TransferPtr> running;
    std::vector<HttpRequestId> waiting;  // for the prepared certificates
    // Between the threads, under the mutex.
    std::mutex mutex;
    std::vector<TransferPtr> incoming, finished;
    std::vector<HttpRequestId> cancelled;
    bool stopping = false;
    // The event thread's own.
    std::unordered_set<HttpRequestId> live;  // asked for, and neither answered nor cancelled
    std::vector<TransferPtr> ready, delivering;
    HttpRequestId nextId = 1;
    bool polling = false;
    // The prepared certificates (none when not prepared); each transfer takes its own copy.
    std::shared_future<StorePtr> store;
    std::atomic<bool> stopLoading{false};
    std::unique_ptr<Worker> loader;  // stopped before the driver, while what it writes exists
    std::thread driver;

    ~Impl() {
        stopLoading = true;
        loader.reset();
        if (driver.joinable()) {
            {
                std::lock_guard lock(mutex);
                stopping = true;
            }
            wake();
            driver.join();
        }
        // The transfers leave the multi handle before it goes.
        running.clear();
        incoming.clear();
    }
};

Http::Http() : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    if (curlReady() && m.epoll.get() >= 0 && m.wakeEvent.get() >= 0)
        m.multi.reset(curl_multi_init());
    if (CURLM* multi = m.multi.get()) {
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Impl::onSocket);
        curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, &m);
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Impl::onTimer);
        curl_multi_setopt(multi, CURLMOPT_TIMERDATA, &m);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = m.wakeEvent.get();
        epoll_ctl(m.epoll.get(), EPOLL_CTL_ADD, m.wakeEvent.get(), &event);
    }
    m.ready.reserve(8);
    m.delivering.reserve(8);
}

Http::~Http() = default;

HttpRequestId Http::request(HttpRequest request, std::function<void(const HttpResponse&)> done) {
    Impl& m = *impl_;
    auto transfer = std::make_unique<Impl::Transfer>();
    transfer->id = m.nextId++;
    transfer->request = std::move(request);
    transfer->done = std::move(done);
    const HttpRequestId id = transfer->id;
    m.live.insert(id);
    if (m.multi && m.setUp(*transfer)) {
        // The driver starts with the first request.
        if (!m.driver.joinable()) m.driver = std::thread([&m] { m.drive(); });
        {
            std::lock_guard lock(m.mutex);
            m.incoming.push_back(std::move(transfer));
        }
        m.wake();
    } else {
        // Answered on the next poll like any other failure, never from inside request().
        transfer->response.error = "could not start the request";
        transfer->easy.reset();
        m.ready.push_back(std::move(transfer));
    }
    return id;
}

void Http::cancel(HttpRequestId id) {
    Impl& m = *impl_;
    if (m.live.erase(id) == 0) return;
    for (auto* list : {&m.ready, &m.delivering}) {
        if (Impl::Transfer* t = m.find(*list, id)) t->done = nullptr;
    }
    if (m.driver.joinable()) {
        {
            std::lock_guard lock(m.mutex);
            m.cancelled.push_back(id);
        }
        m.wake();
    }
}

void Http::poll() {
    Impl& m = *impl_;
    if (m.polling || (m.live.empty() && m.ready.empty())) return;
    m.polling = true;
    {
        std::lock_guard lock(m.mutex);
        for (Impl::TransferPtr& t : m.finished) {
            // One cancelled after the driver had finished it is dropped here.
            if (m.live.contains(t->id)) m.ready.push_back(std::move(t));
        }
        m.finished.clear();
    }

    // Callbacks may start, cancel or finish other requests; new failures wait for the next poll.
    std::swap(m.ready, m.delivering);
    for (size_t i = 0; i < m.delivering.size(); ++i) {
        Impl::Transfer& t = *m.delivering[i];
        m.live.erase(t.id);
        if (auto done = std::move(t.done)) {
            t.done = nullptr;
            done(t.response);
        }
    }
    m.delivering.clear();
    m.polling = false;
}

void Http::prepareTls(std::string caFile, std::string caPath) {
    if (impl_->store.valid() || !curlReady()) return;
    if (caFile.empty() && caPath.empty()) std::tie(caFile, caPath) = defaultCertificates();
    impl_->loader = std::make_unique<Worker>();
    impl_->store = impl_->loader->post<StorePtr>(
        [file = std::move(caFile), folder = std::move(caPath), &stop = impl_->stopLoading] {
            return loadStore(file, folder, stop);
        });
}

size_t Http::inFlight() const {
    return impl_->live.size();
}

std::string Http::formEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    auto append = [&out](const std::string& text) {
        CurlText escaped(curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())));
        if (escaped) out += escaped.get();
    };
    for (const auto& [key, value] : fields) {
        if (!out.empty()) out += '&';
        append(key);
        out += '=';
        append(value);
    }
    return out;
}

}  // namespace engine
