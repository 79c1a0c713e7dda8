#include <mutex>

#include "engine/json.h"
#include "sqlite.h"
#include "store.h"

namespace server {

namespace {

using nlohmann::json;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS players (
    player TEXT PRIMARY KEY,
    facebook_id TEXT NOT NULL DEFAULT '',
    name TEXT NOT NULL DEFAULT '',
    backup TEXT,
    best_score REAL NOT NULL DEFAULT 0,
    best_height REAL NOT NULL DEFAULT 0,
    best_at INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS players_by_score ON players (best_score DESC, best_at ASC);
CREATE INDEX IF NOT EXISTS players_by_facebook ON players (facebook_id);
CREATE TABLE IF NOT EXISTS devices (
    device TEXT PRIMARY KEY,
    os TEXT NOT NULL DEFAULT '',
    player TEXT NOT NULL DEFAULT '',
    seen INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS invites (
    player TEXT NOT NULL,
    friend TEXT NOT NULL,
    PRIMARY KEY (player, friend)
);
)sql";

class SqliteStore : public Store {
  public:
    explicit SqliteStore(const std::string& path) : db_(path) {}

    bool setUp(std::string& error) {
        // WAL with full syncs: a commit is on the disk before the answer leaves.
        if (!db_.isOpen() || !db_.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;") ||
            !db_.exec("PRAGMA busy_timeout=5000;") || !db_.exec(kSchema)) {
            error = db_.error();
            return false;
        }
        return true;
    }

    using Store::transaction;
    bool transaction(const std::function<bool()>& work, std::string* failure) override {
        // One connection serves every request thread, one transaction at a time.
        std::lock_guard lock(mutex_);
        Transaction t(db_);
        if (t.begun() && work() && t.commit()) return true;
        if (failure) *failure = db_.error();
        return false;
    }

    std::optional<json> backup(const std::string& player) override {
        Statement s = db_.prepare("SELECT backup FROM players WHERE player = ?");
        s.bind(1, player);
        if (!s.step() || s.isNull(0)) return std::nullopt;
        json data = engine::parseJsonOrDiscarded(s.text(0));
        if (!data.is_object()) return std::nullopt;
        return data;
    }

    bool saveBackup(const std::string& player, const json& data) override {
        Statement s = db_.prepare(
            "INSERT INTO players (player, backup) VALUES (?1, ?2) "
            "ON CONFLICT (player) DO UPDATE SET backup = ?2");
        s.bind(1, player).bind(2, data.dump());
        s.step();
        return s.done();
    }

    std::pair<double, double> best(const std::string& player) override {
        Statement s = db_.prepare("SELECT best_score, best_height FROM players WHERE player = ?");
        s.bind(1, player);
        if (!s.step()) return {0, 0};
        return {s.number(0), s.number(1)};
    }

    bool raiseBest(const std::string& player, const std::string& facebookId,
                   const std::string& name, double score, double height, int64_t at) override {
        Statement s = db_.prepare(
            "INSERT INTO players (player, facebook_id, name, best_score, best_height, best_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (player) DO UPDATE SET "
            "facebook_id = CASE WHEN ?2 = '' THEN facebook_id ELSE ?2 END, "
            "name = CASE WHEN ?3 = '' THEN name ELSE ?3 END, "
            "best_at = CASE WHEN ?4 > best_score THEN ?6 ELSE best_at END, "
            "best_score = MAX(best_score, ?4), best_height = MAX(best_height, ?5)");
        s.bind(1, player).bind(2, facebookId).bind(3, name).bind(4, score).bind(5, height);
        s.bind(6, at);
        s.step();
        return s.done();
    }

    std::vector<ScoreRow> topScores(int limit) override {
        Statement s = db_.prepare(
            "SELECT player, facebook_id, name, best_score, best_height FROM players "
            "WHERE best_score > 0 ORDER BY best_score DESC, best_at ASC LIMIT ?");
        s.bind(1, static_cast<int64_t>(limit));
        return rows(s);
    }

    std::vector<ScoreRow> scoresOf(const std::vector<std::string>& players) override {
        // The list is bound as one JSON text, so no SQL is ever made from it.
        Statement s = db_.prepare(
            "SELECT player, facebook_id, name, best_score, best_height FROM players "
            "WHERE player IN (SELECT value FROM json_each(?)) "
            "ORDER BY best_score DESC, best_at ASC");
        s.bind(1, json(players).dump());
        return rows(s);
    }

    bool recordDevice(const std::string& device, const std::string& os, const std::string& player,
                      int64_t at) override {
        Statement s = db_.prepare(
            "INSERT INTO devices (device, os, player, seen) VALUES (?1, ?2, ?3, ?4) "
            "ON CONFLICT (device) DO UPDATE SET seen = ?4, "
            "os = CASE WHEN ?2 = '' THEN os ELSE ?2 END, "
            "player = CASE WHEN ?3 = '' THEN player ELSE ?3 END");
        s.bind(1, device).bind(2, os).bind(3, player).bind(4, at);
        s.step();
        return s.done();
    }

    std::optional<int> addInvites(const std::string& player,
                                  const std::vector<std::string>& friends) override {
        Statement s = db_.prepare("INSERT OR IGNORE INTO invites (player, friend) VALUES (?, ?)");
        int added = 0;
        for (const std::string& f : friends) {
            s.reset();
            s.bind(1, player).bind(2, f);
            s.step();
            if (!s.done()) return std::nullopt;
            added += static_cast<int>(db_.changes());
        }
        return added;
    }

    std::vector<std::pair<std::string, std::string>> names(
        const std::vector<std::string>& facebookIds) override {
        Statement s = db_.prepare(
            "SELECT facebook_id, name FROM players WHERE facebook_id != '' AND "
            "facebook_id IN (SELECT value FROM json_each(?))");
        s.bind(1, json(facebookIds).dump());
        std::vector<std::pair<std::string, std::string>> out;
        while (s.step()) out.emplace_back(s.text(0), s.text(1));
        return out;
    }

  private:
    static std::vector<ScoreRow> rows(Statement& s) {
        std::vector<ScoreRow> out;
        while (s.step()) out.push_back({s.text(0), s.text(1), s.text(2), s.number(3), s.number(4)});
        return out;
    }

    Database db_;
    std::mutex mutex_;
};

}  // namespace

std::unique_ptr<Store> openSqliteStore(const std::string& path, std::string& error) {
    auto store = std::make_unique<SqliteStore>(path);
    if (!store->setUp(error)) return nullptr;
    return store;
}

}  // namespace server
