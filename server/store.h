// What the server keeps, behind one small interface, so that a networked database can take the
// place of the embedded one. Every call of a request runs inside one transaction: all of its
// changes are kept, or none.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace server {

// One line of a score list.
struct ScoreRow {
    std::string player;      // the store's key of the player
    std::string facebookId;  // empty when the player is known by device only
    std::string name;
    double score = 0, height = 0;
};

class Store {
  public:
    virtual ~Store() = default;

    // Runs `work` in one transaction; its changes are kept only when it gives true and the
    // commit succeeds. False otherwise, with the store's last word in `failure` when given (a
    // cause such as "database or disk is full" when the store failed). However `work` ends, by a
    // false, a failed statement or a throw, the transaction ends with it.
    virtual bool transaction(const std::function<bool()>& work, std::string* failure) = 0;
    bool transaction(const std::function<bool()>& work) { return transaction(work, nullptr); }
    // Runs `work`, which only reads, in one read transaction: it sees one state of the store,
    // waits for no writer and changes nothing (a write in it fails). The same answers as above.
    virtual bool read(const std::function<bool()>& work, std::string* failure) = 0;

    // The backup: a JSON object of the upgrade fields and the preferences; nothing when none
    // was uploaded.
    virtual std::optional<nlohmann::json> backup(const std::string& player) = 0;
    virtual bool saveBackup(const std::string& player, const nlohmann::json& data) = 0;
    // The best results; both 0 for a player never seen.
    virtual std::pair<double, double> best(const std::string& player) = 0;
    // Raises the best score and height to these when they are higher; the name and the Facebook
    // id are kept when not empty. `at` (seconds) orders equal scores: the earlier first.
    virtual bool raiseBest(const std::string& player, const std::string& facebookId,
                           const std::string& name, double score, double height, int64_t at) = 0;
    // The best scores above 0, highest first, the earlier of equal ones first.
    virtual std::vector<ScoreRow> topScores(int limit) = 0;
    virtual std::vector<ScoreRow> scoresOf(const std::vector<std::string>& players) = 0;

    virtual bool recordDevice(const std::string& device, const std::string& os,
                              const std::string& player, int64_t at) = 0;
    // The digest of the device secret a player's backup is bound to: "" when it is bound to
    // none yet (a player never seen, or one stored before backups were bound).
    virtual std::optional<std::string> boundSecret(const std::string& player) = 0;
    virtual bool bindSecret(const std::string& player, const std::string& digest) = 0;

    // Rewards the invitees that nobody was rewarded for before, at most `most` of them; gives
    // how many were rewarded. Each invitee is rewarded once ever, to the first who invited them.
    virtual std::optional<int> rewardInvites(const std::string& player,
                                             const std::vector<std::string>& invitees, int most,
                                             int64_t at) = 0;
    // How many invitees were rewarded to the player after `since`.
    virtual std::optional<int> invitesRewardedSince(const std::string& player, int64_t since) = 0;

    // Names of the known Facebook ids, id -> name.
    virtual std::vector<std::pair<std::string, std::string>> names(
        const std::vector<std::string>& facebookIds) = 0;
};

// The embedded store: one SQLite file in WAL mode whose commits are on the disk before they
// return; several stores may share it. Nothing when the file cannot be opened or set up
// (`error` says why).
std::unique_ptr<Store> openSqliteStore(const std::string& path, std::string& error);

// What the server notes of every signed request before any work: how often each device and
// address asked, and the nonces seen. Every request writes here, so it is a database of its own
// beside the players' (whose readers then keep what they cached); servers that share the
// players' database share this one too.
class AdmissionStore {
  public:
    virtual ~AdmissionStore() = default;

    // As Store::transaction and Store::read.
    virtual bool transaction(const std::function<bool()>& work, std::string* failure) = 0;
    virtual bool read(const std::function<bool()>& work, std::string* failure) = 0;

    // How many requests of `who` (a device or an address) were counted in the window that
    // starts at `window`.
    virtual std::optional<int> requests(const std::string& who, int64_t window) = 0;
    // Counts `more` requests of `who` in that window; gives its count so far. Windows before
    // `window` are forgotten.
    virtual std::optional<int> addRequests(const std::string& who, int64_t window, int more) = 0;
    // Whether the nonce was noted and is kept still at `now`.
    virtual std::optional<bool> nonceKnown(const std::string& nonce, int64_t now) = 0;
    // Notes a request's nonce until `expires`; false when it was noted before and is kept still
    // (a replay). Nonces expired at `now` are forgotten.
    virtual std::optional<bool> noteNonce(const std::string& nonce, int64_t expires,
                                          int64_t now) = 0;
};

// The admission database of the players' database at `database`: the file beside it.
std::string admissionPath(const std::string& database);

// The embedded admission store, one SQLite file in WAL mode whose commits wait for no disk (a
// power cut may forget the last counts and nonces, never a player's earnings).
std::unique_ptr<AdmissionStore> openSqliteAdmissionStore(const std::string& path,
                                                         std::string& error);

}  // namespace server
