/*
 * Runs the server executable as a child process and makes the short-lived certificate it serves
 * HTTPS with. The constructor completes the settings, writes them to server.json and calls
 * start(), which forks and learns the address from the child's first output. pid_, out_ and url_
 * describe the current child, and stop() clears them, so a restart has to stop first. The settings
 * file and the folder outlive each child, which is how a restart finds the same database.
 */
#include "e2e/server_process.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "e2e/e2e_util.h"

#ifndef TUMBLET_SERVER_EXE
#error "TUMBLET_SERVER_EXE must name the server executable"
#endif

namespace e2e {

namespace {

// These deleters let unique_ptr own the OpenSSL objects, so the early returns below free them.
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* x) const { X509_free(x); }
};
struct ExtFree {
    void operator()(X509_EXTENSION* e) const { X509_EXTENSION_free(e); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};

bool addExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is both issuer and subject here because it signs itself.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtFree> ext(
        X509V3_EXT_conf_nid(nullptr, &ctx, nid, const_cast<char*>(value)));
    // X509_add_ext stores a copy, so ext is still freed here.
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

}  // namespace

bool makeLoopbackCertificate(const std::filesystem::path& certFile,
                             const std::filesystem::path& keyFile) {
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, CertFree> cert(X509_new());
    if (!key || !cert) return false;
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    // Clients compare an IP address with the alternative name, and CA:TRUE lets the certificate
    // serve as its own trust root. Signing comes last because the signature covers everything set
    // before it.
    if (!addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1") ||
        !addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
        X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
        return false;
    }
    std::unique_ptr<BIO, BioFree> certOut(BIO_new_file(certFile.c_str(), "w"));
    std::unique_ptr<BIO, BioFree> keyOut(BIO_new_file(keyFile.c_str(), "w"));
    return certOut && keyOut && PEM_write_bio_X509(certOut.get(), cert.get()) == 1 &&
           PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                    nullptr) == 1;
}

ServerProcess::ServerProcess(nlohmann::json settings, bool secure)
    : settings_(std::move(settings)) {
    // Port 0 lets the system pick a free one, so the real port is known only from the server's
    // output.
    settings_["port"] = 0;
    if (!settings_.contains("database")) settings_["database"] = database().string();
    if (secure) {
        // On failure no process is started, and running() stays false.
        if (!makeLoopbackCertificate(certFile(), dir_.path() / "key.pem")) return;
        settings_["certFile"] = certFile().string();
        settings_["keyFile"] = (dir_.path() / "key.pem").string();
    }
    std::ofstream(dir_.path() / "server.json") << settings_.dump();
    start();
}

ServerProcess::~ServerProcess() {
    stop();
}

bool ServerProcess::start() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    const std::string config = (dir_.path() / "server.json").string();
    const std::string errFile = (dir_.path() / "stderr").string();
    const pid_t pid = fork();
    if (pid == 0) {
        // Set after the fork, so the limit binds the server and not the test; both it and the
        // ignored signal survive execl.
        if (fileSizeLimit_ > 0) {
            const rlimit limit{fileSizeLimit_, fileSizeLimit_};
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
        }
#ifdef TUMBLET_CLOCK_SHIM
        if (clockOffset_ != 0) {
            setenv("LD_PRELOAD", TUMBLET_CLOCK_SHIM, 1);
            setenv("TUMBLET_CLOCK_OFFSET", std::to_string(clockOffset_).c_str(), 1);
        }
#endif
        dup2(pipeFds[1], STDOUT_FILENO);
        // Appending keeps the messages of earlier starts, so errors() covers them all.
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (err >= 0) dup2(err, STDERR_FILENO);
        close(pipeFds[0]);
        execl(TUMBLET_SERVER_EXE, TUMBLET_SERVER_EXE, "--config", config.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy of the write end closed, read() returns 0 once the child has died,
    // instead of the loop waiting out the deadline.
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        return false;
    }
    pid_ = pid;
    out_ = pipeFds[0];
    // The first line tells where it listens.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char c[256];
        const ssize_t n = read(out_, c, sizeof c);
        if (n <= 0) break;
        line.append(c, static_cast<size_t>(n));
    }
    const std::string marker = "listening on ";
    const size_t at = line.find(marker);
    if (at != std::string::npos)
        url_ = line.substr(at + marker.size(), line.find('\n') - at - marker.size());
    return !url_.empty();
}

void ServerProcess::stop() {
    // A second call skips this block and keeps the exit status of the first.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = 0;
    }
    // Closed only after the child has ended, so its last output does not hit a broken pipe.
    if (out_ >= 0) close(out_);
    out_ = -1;
    url_.clear();
}

int ServerProcess::port() const {
    // The last colon is the port's, as "https:" has one too. A stopped server has an empty URL and
    // gives 0.
    const size_t colon = url_.rfind(':');
    return colon == std::string::npos ? 0 : std::atoi(url_.c_str() + colon + 1);
}

std::string ServerProcess::errors() const {
    return readFile(dir_.path() / "stderr").value_or("");
}

bool ServerProcess::restart() {
    stop();
    return start();
}

bool ServerProcess::restartAfterCrash() {
    // The killed child keeps its pid until stop() reaps it, so the SIGTERM sent there cannot reach
    // another process; exitStatus() is then -1.
    if (pid_ > 0) kill(pid_, SIGKILL);
    return restart();
}

}  // namespace e2e
