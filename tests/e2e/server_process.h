// The real tumblet-server, started as a process for a test: its database in a folder of the
// test, HTTPS with a certificate the test made (or plain HTTP on loopback), stopped by its pid.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "common/temp_dir.h"

namespace e2e {

// A self-signed certificate for 127.0.0.1 and its key, as PEM files; false when not written.
bool makeLoopbackCertificate(const std::filesystem::path& certFile,
                             const std::filesystem::path& keyFile);

class ServerProcess {
  public:
    // `settings` go to the settings file as given, with the port, the database (unless they
    // name one) and (when `secure`) the certificate and key added.
    explicit ServerProcess(nlohmann::json settings = nlohmann::json::object(), bool secure = true);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Stops it and starts it again over the same database (on a new port).
    bool restart();
    // Kills it at once, as a crash would, and starts it again over the same database.
    bool restartAfterCrash();
    void stop();
    // How the last stop() ended it: its exit status, or -1 when a signal ended it.
    int exitStatus() const { return exitStatus_; }

    // From the next start on, no file of the server may grow past this many bytes: the disk is
    // full for it.
    void limitFileSize(size_t bytes) { fileSizeLimit_ = bytes; }
    // From the next start on, the server's wall clock is this many seconds off.
    void shiftClock(long seconds) { clockOffset_ = seconds; }

    bool running() const { return pid_ > 0 && !url_.empty(); }
    int pid() const { return pid_; }
    int port() const;
    const std::string& url() const { return url_; }  // "https://127.0.0.1:PORT"
    std::filesystem::path certFile() const { return dir_.path() / "cert.pem"; }
    // The database when the settings name none.
    std::filesystem::path database() const { return dir_.path() / "tumblet.sqlite"; }
    // What it printed on standard error so far.
    std::string errors() const;

  private:
    bool start();
    test_util::TempDir dir_;
    nlohmann::json settings_;
    int pid_ = 0;
    int out_ = -1;
    std::string url_;
    size_t fileSizeLimit_ = 0;
    long clockOffset_ = 0;
    int exitStatus_ = -1;
};

}  // namespace e2e
