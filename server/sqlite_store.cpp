/*
 * Keeps players, devices, rewarded invitees, request counts and nonces in SQLite databases. An
 * open function builds a store and hands it out once setUp() has made the tables. In the player
 * store a transaction runs on one shared connection under a mutex, while a read borrows a pooled
 * connection; a thread-local names the one in use and the query methods reach it through db(). The
 * admission store has a single connection with long-lived statements, so its query methods belong
 * inside the work of a transaction or read.
 */
#include <filesystem>
#include <mutex>
#include <vector>

#include "engine/json.h"
#include "sqlite.h"
#include "store.h"

namespace server {

namespace {

using nlohmann::json;

// Score, backup and secret share a player's row: whichever is stored first creates it. backup has
// no default and stays NULL until one is saved.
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
CREATE TABLE IF NOT EXISTS rewarded_invitees (
    invitee TEXT PRIMARY KEY,
    player TEXT NOT NULL,
    at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS rewarded_by_player ON rewarded_invitees (player, at);
)sql";

// Databases of earlier servers: backups bound to no secret, invitations noted per inviter (each
// of those invitees counts as rewarded already).
constexpr const char* kMigrations[] = {
    "ALTER TABLE players ADD COLUMN secret TEXT NOT NULL DEFAULT ''",
    "INSERT OR IGNORE INTO rewarded_invitees (invitee, player, at) "
    "SELECT friend, player, 0 FROM invites; DROP TABLE invites;",
    // The counts and nonces moved to the admission database.
    "DROP TABLE IF EXISTS request_counts; DROP TABLE IF EXISTS nonces;",
};
// Matched to kMigrations by index: a new migration needs its query here and its entry in needed[]
// in setUp().
constexpr const char* kMigrationNeeded[] = {
    "SELECT 1 FROM pragma_table_info('players') WHERE name = 'secret'",
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'invites'",
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'nonces'",
};

class SqliteStore;

// The connection the calling thread's transaction runs on, and the store it belongs to.
struct Current {
    const SqliteStore* store = nullptr;
    Database* db = nullptr;
};
// Belongs to the thread, so work must call the store on the thread that runs it; on another, db()
// would fall back to the writing connection without its mutex.
thread_local Current tCurrent;

// Makes `db` the thread's connection of `store` for as long as it lives.
class UseConnection {
  public:
    UseConnection(const SqliteStore* store, Database& db) : before_(tCurrent) {
        tCurrent = {store, &db};
    }
    // Puts back the earlier value instead of clearing it, so a transaction of another store nested
    // in this one leaves the outer connection in place.
    ~UseConnection() { tCurrent = before_; }
    UseConnection(const UseConnection&) = delete;
    UseConnection& operator=(const UseConnection&) = delete;

  private:
    Current before_;
};

class SqliteStore : public Store {
  public:
    explicit SqliteStore(const std::string& path) : path_(path), db_(path) {}

    bool setUp(std::string& error) {
        // WAL with full syncs: a commit is on the disk before the answer leaves.
        if (!db_.isOpen() || !db_.exec("PRAGMA journal_mode=WAL;") ||
            !db_.exec("PRAGMA synchronous=FULL;") || !db_.exec("PRAGMA busy_timeout=5000;") ||
            !db_.exec(kSchema)) {
            error = db_.error();
            return false;
        }
        // The first check holds when the column is there already, the others when the old
        // tables are still there.
        const bool needed[] = {!exists(kMigrationNeeded[0]), exists(kMigrationNeeded[1]),
                               exists(kMigrationNeeded[2])};
        // kSchema has run by now, so the copy out of invites finds rewarded_invitees in place. A
        // transaction for each migration keeps the finished ones when a later one fails; the next
        // start asks the schema again and runs the rest.
        for (size_t i = 0; i < std::size(kMigrations); ++i) {
            if (!needed[i]) continue;
            Transaction t(db_);
            if (!t.begun() || !db_.exec(kMigrations[i]) || !t.commit()) {
                // Read before t goes out of scope, since its ROLLBACK would replace the
                // connection's last error.
                error = db_.error();
                return false;
            }
        }
        return true;
    }

    using Store::transaction;
    bool transaction(const std::function<bool()>& work, std::string* failure) override {
        // One connection serves every request thread, one transaction at a time.
        std::lock_guard lock(mutex_);
        // Destroyed in reverse order, also when work throws: t rolls back, the thread's connection
        // is put back, then the mutex opens. The mutex is not recursive, so work must not start
        // another transaction on the same store.
        UseConnection use(this, db_);
        Transaction t(db_);
        if (t.begun() && work() && t.commit()) return true;
        if (failure) *failure = db_.error();
        return false;
    }

    bool read(const std::function<bool()>& work, std::string* failure) override {
        // Each reading thread has a connection of its own while it reads, so that reads wait
        // neither for the writing connection's lock nor for each other.
        std::string error;
        // Must outlive use and t: the read transaction has to end before the connection goes back
        // among the idle ones, where another thread may take it.
        Reader reader(*this, error);
        if (!reader.db) {
            if (failure) *failure = error;
            return false;
        }
        UseConnection use(this, *reader.db);
        Transaction t(*reader.db, Transaction::Kind::reading);
        if (t.begun() && work() && t.commit()) return true;
        if (failure) *failure = reader.db->error();
        return false;
    }

    std::optional<json> backup(const std::string& player) override {
        Statement s = db().prepare("SELECT backup FROM players WHERE player = ?");
        s.bind(1, player);
        // A player stored through a score or a secret alone has a row with a NULL backup, so a
        // found row is not enough.
        if (!s.step() || s.isNull(0)) return std::nullopt;
        json data = engine::parseJsonOrDiscarded(s.text(0));
        if (!data.is_object()) return std::nullopt;
        return data;
    }

    bool saveBackup(const std::string& player, const json& data) override {
        Statement s = db().prepare(
            "INSERT INTO players (player, backup) VALUES (?1, ?2) "
            "ON CONFLICT (player) DO UPDATE SET backup = ?2");
        s.bind(1, player).bind(2, data.dump());
        s.step();
        return s.done();
    }

    std::pair<double, double> best(const std::string& player) override {
        Statement s = db().prepare("SELECT best_score, best_height FROM players WHERE player = ?");
        s.bind(1, player);
        if (!s.step()) return {0, 0};
        return {s.number(0), s.number(1)};
    }

    // One statement inserts or raises. Right-hand sides in an UPDATE see the old row, so best_at
    // is decided on the score before MAX() replaces it. With 500 stored at time 10, a score of 500
    // at 20 keeps 10, while 600 at 30 stores 600 and 30. Height rises on its own, so the two bests
    // may come from different calls.
    bool raiseBest(const std::string& player, const std::string& facebookId,
                   const std::string& name, double score, double height, int64_t at) override {
        Statement s = db().prepare(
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
        Statement s = db().prepare(
            "SELECT player, facebook_id, name, best_score, best_height FROM players "
            "WHERE best_score > 0 ORDER BY best_score DESC, best_at ASC LIMIT ?");
        // A plain int would be ambiguous between the double and int64_t overloads of bind().
        s.bind(1, static_cast<int64_t>(limit));
        return rows(s);
    }

    std::vector<ScoreRow> scoresOf(const std::vector<std::string>& players) override {
        // The list is bound as one JSON text, so no SQL is ever made from it.
        Statement s = db().prepare(
            "SELECT player, facebook_id, name, best_score, best_height FROM players "
            "WHERE player IN (SELECT value FROM json_each(?)) "
            "ORDER BY best_score DESC, best_at ASC");
        // An empty list binds [] and matches nothing; a repeated key still gives one row.
        s.bind(1, json(players).dump());
        return rows(s);
    }

    bool recordDevice(const std::string& device, const std::string& os, const std::string& player,
                      int64_t at) override {
        Statement s = db().prepare(
            "INSERT INTO devices (device, os, player, seen) VALUES (?1, ?2, ?3, ?4) "
            "ON CONFLICT (device) DO UPDATE SET seen = ?4, "
            "os = CASE WHEN ?2 = '' THEN os ELSE ?2 END, "
            "player = CASE WHEN ?3 = '' THEN player ELSE ?3 END");
        s.bind(1, device).bind(2, os).bind(3, player).bind(4, at);
        s.step();
        return s.done();
    }

    std::optional<std::string> boundSecret(const std::string& player) override {
        Statement s = db().prepare("SELECT secret FROM players WHERE player = ?");
        s.bind(1, player);
        if (s.step()) return s.text(0);
        // step() is false both for no row and for an error; done() parts them, so a database error
        // is not taken for a player without a bound secret.
        if (!s.done()) return std::nullopt;
        return std::string();
    }

    // Replaces an earlier digest without comparing, so a caller that must not rebind has to ask
    // boundSecret() first.
    bool bindSecret(const std::string& player, const std::string& digest) override {
        Statement s = db().prepare(
            "INSERT INTO players (player, secret) VALUES (?1, ?2) "
            "ON CONFLICT (player) DO UPDATE SET secret = ?2");
        s.bind(1, player).bind(2, digest);
        s.step();
        return s.done();
    }

    std::optional<int> rewardInvites(const std::string& player,
                                     const std::vector<std::string>& invitees, int most,
                                     int64_t at) override {
        Statement s = db().prepare(
            "INSERT OR IGNORE INTO rewarded_invitees (invitee, player, at) VALUES (?, ?, ?)");
        // Counts inserted rows, so a known or repeated invitee uses up none of the allowance. With
        // most 2 and the list a, b, b, c, d, where a is known, the changes are 0, 1, 0, 1 and the
        // loop stops before d, which can still be rewarded later.
        int added = 0;
        for (const std::string& invitee : invitees) {
            if (added >= most) break;
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            s.reset();
            s.bind(1, invitee).bind(2, player).bind(3, at);
            s.step();
            // Rows inserted earlier in the loop stay unless the caller's work gives false and so
            // rolls them back.
            if (!s.done()) return std::nullopt;
            added += static_cast<int>(db().changes());
        }
        return added;
    }

    std::optional<int> invitesRewardedSince(const std::string& player, int64_t since) override {
        Statement s =
            db().prepare("SELECT COUNT(*) FROM rewarded_invitees WHERE player = ? AND at > ?");
        s.bind(1, player).bind(2, since);
        // COUNT(*) gives a row even when nothing matches, so no row means an error. Migrated
        // invitees have time 0 and do not count for a since of 0 or later.
        if (!s.step()) return std::nullopt;
        return static_cast<int>(s.integer(0));
    }

    // The index on facebook_id is not unique: an id held by several player rows comes back once
    // for each of them.
    std::vector<std::pair<std::string, std::string>> names(
        const std::vector<std::string>& facebookIds) override {
        Statement s = db().prepare(
            "SELECT facebook_id, name FROM players WHERE facebook_id != '' AND "
            "facebook_id IN (SELECT value FROM json_each(?))");
        s.bind(1, json(facebookIds).dump());
        std::vector<std::pair<std::string, std::string>> out;
        while (s.step()) out.emplace_back(s.text(0), s.text(1));
        return out;
    }

  private:
    // A reading connection lent for one read transaction, kept for the next one after it.
    struct Reader {
        Reader(SqliteStore& store, std::string& error) : store(store) {
            {
                // Held just to take a connection from the list; a new one is opened after its
                // release, so a slow open does not hold up other readers.
                std::lock_guard lock(store.readersMutex_);
                if (!store.idleReaders_.empty()) {
                    db = std::move(store.idleReaders_.back());
                    store.idleReaders_.pop_back();
                    return;
                }
            }
            db = std::make_unique<Database>(store.path_);
            // query_only is what makes a write inside read() fail. On an error db is emptied, so
            // that read() notices and the destructor keeps no broken connection.
            if (!db->isOpen() || !db->exec("PRAGMA busy_timeout=5000; PRAGMA query_only=ON;")) {
                error = db->error();
                db.reset();
            }
        }
        ~Reader() {
            if (!db) return;
            std::lock_guard lock(store.readersMutex_);
            store.idleReaders_.push_back(std::move(db));
        }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

        SqliteStore& store;
        std::unique_ptr<Database> db;
    };

    // The connection of the calling thread's transaction (the writing one outside of any).
    Database& db() { return tCurrent.store == this ? *tCurrent.db : db_; }

    bool exists(const char* query) {
        Statement s = db_.prepare(query);
        return s.step();
    }

    // Columns are taken by position: a query passed here must select player, facebook_id, name,
    // best_score and best_height in this order.
    static std::vector<ScoreRow> rows(Statement& s) {
        std::vector<ScoreRow> out;
        while (s.step()) out.push_back({s.text(0), s.text(1), s.text(2), s.number(3), s.number(4)});
        return out;
    }

    std::string path_;
    Database db_;
    std::mutex mutex_;
    std::mutex readersMutex_;
    std::vector<std::unique_ptr<Database>> idleReaders_;
};

// One count row per requester and window, so a new window starts from nothing without touching the
// old row.
constexpr const char* kAdmissionSchema = R"sql(
CREATE TABLE IF NOT EXISTS request_counts (
    who TEXT NOT NULL,
    started INTEGER NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY (who, started)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS nonces (
    nonce TEXT PRIMARY KEY,
    expires INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS nonces_by_expiry ON nonces (expires);
)sql";

// One connection, its statements prepared once: the store is written about once a second and
// read for every signed request.
class SqliteAdmissionStore : public AdmissionStore {
  public:
    explicit SqliteAdmissionStore(const std::string& path) : db_(path) {}

    bool setUp(std::string& error) {
        // WAL without a sync at each commit: no wait for the disk, and the file stays whole in
        // a power cut.
        if (!db_.isOpen() || !db_.exec("PRAGMA journal_mode=WAL;") ||
            !db_.exec("PRAGMA synchronous=NORMAL;") || !db_.exec("PRAGMA busy_timeout=5000;") ||
            !db_.exec(kAdmissionSchema)) {
            error = db_.error();
            return false;
        }
        requests_ = db_.prepare("SELECT count FROM request_counts WHERE who = ? AND started = ?");
        addRequests_ = db_.prepare(
            "INSERT INTO request_counts (who, started, count) VALUES (?1, ?2, ?3) "
            "ON CONFLICT (who, started) DO UPDATE SET count = count + ?3 RETURNING count");
        forgetRequests_ = db_.prepare("DELETE FROM request_counts WHERE started < ?");
        nonceKnown_ = db_.prepare("SELECT 1 FROM nonces WHERE nonce = ? AND expires >= ?");
        // A nonce noted before counts again only once it has expired.
        noteNonce_ = db_.prepare(
            "INSERT INTO nonces (nonce, expires) VALUES (?1, ?2) "
            "ON CONFLICT (nonce) DO UPDATE SET expires = ?2 WHERE expires < ?3");
        forgetNonces_ = db_.prepare("DELETE FROM nonces WHERE expires < ?");
        for (const Statement* s : {&requests_, &addRequests_, &forgetRequests_, &nonceKnown_,
                                   &noteNonce_, &forgetNonces_}) {
            if (!s->isValid()) {
                error = db_.error();
                return false;
            }
        }
        return true;
    }

    bool transaction(const std::function<bool()>& work, std::string* failure) override {
        return run(Transaction::Kind::writing, work, failure);
    }
    bool read(const std::function<bool()>& work, std::string* failure) override {
        return run(Transaction::Kind::reading, work, failure);
    }

    // Gives the count, 0 when the window has no row, or nothing on an error. The value and done()
    // are read before reset(), which ends the row and readies the statement for its next binding.
    std::optional<int> requests(const std::string& who, int64_t window) override {
        Statement& s = requests_.bind(1, who).bind(2, window);
        const bool found = s.step();
        const auto count = found      ? std::optional<int>(static_cast<int>(s.integer(0)))
                           : s.done() ? std::optional<int>(0)
                                      : std::nullopt;
        s.reset();
        return count;
    }

    std::optional<int> addRequests(const std::string& who, int64_t window, int more) override {
        // The first call for a window deletes the older ones and later calls skip that. After a
        // rollback the old rows return until the window changes, but under other keys, so this
        // window's count stays right.
        if (window != requestsForgotten_) {
            if (!runToEnd(forgetRequests_.bind(1, window))) return std::nullopt;
            requestsForgotten_ = window;
        }
        Statement& s = addRequests_.bind(1, who).bind(2, window).bind(3, int64_t{more});
        // SQLite makes the whole change before it gives the RETURNING row, so one step is enough.
        // A stored count of 4 with more 3 gives 7.
        const bool counted = s.step();
        const int count = static_cast<int>(s.integer(0));
        s.reset();
        if (!counted) return std::nullopt;
        return count;
    }

    // A nonce with expires 100 is known at 100 and no longer at 101, the same limit as in
    // noteNonce_ and forgetNonces_.
    std::optional<bool> nonceKnown(const std::string& nonce, int64_t now) override {
        Statement& s = nonceKnown_.bind(1, nonce).bind(2, now);
        const bool found = s.step();
        const bool failed = !found && !s.done();
        s.reset();
        if (failed) return std::nullopt;
        return found;
    }

    std::optional<bool> noteNonce(const std::string& nonce, int64_t expires, int64_t now) override {
        if (now != noncesForgotten_) {
            if (!runToEnd(forgetNonces_.bind(1, now))) return std::nullopt;
            noncesForgotten_ = now;
        }
        if (!runToEnd(noteNonce_.bind(1, nonce).bind(2, expires).bind(3, now))) {
            return std::nullopt;
        }
        // 1 for a new nonce or an expired one taken over, 0 when the WHERE clause turned the
        // update down: one kept until 100 gives 0 at now 100. The cleaning must come before the
        // insert, because changes() tells of the latest write.
        return db_.changes() == 1;
    }

  private:
    // Reads take the mutex too, as both kinds share the prepared statements. work must not call
    // transaction() or read() of this store again: the thread would wait for itself.
    bool run(Transaction::Kind kind, const std::function<bool()>& work, std::string* failure) {
        std::lock_guard lock(mutex_);
        Transaction t(db_, kind);
        if (t.begun() && work() && t.commit()) return true;
        if (failure) *failure = db_.error();
        return false;
    }

    // Steps a bound statement without results to its end and readies it for the next time.
    static bool runToEnd(Statement& s) {
        s.step();
        const bool done = s.done();
        s.reset();
        return done;
    }

    // Declared before the statements so that it is destroyed after them: they are finalized while
    // their connection still exists.
    Database db_;
    std::mutex mutex_;  // one transaction at a time; what follows is used inside one
    Statement requests_, addRequests_, forgetRequests_, nonceKnown_, noteNonce_, forgetNonces_;
    // Kept in memory, so the first calls after a start clean up what an earlier run left.
    int64_t requestsForgotten_ = -1, noncesForgotten_ = -1;
};

}  // namespace

std::unique_ptr<Store> openSqliteStore(const std::string& path, std::string& error) {
    auto store = std::make_unique<SqliteStore>(path);
    if (!store->setUp(error)) return nullptr;
    return store;
}

// Keeps directory and extension: data/tumblet.sqlite gives data/tumblet-admission.sqlite, and a
// name without an extension just gets the suffix.
std::string admissionPath(const std::string& database) {
    std::filesystem::path path(database);
    path.replace_filename(path.stem().string() + "-admission" + path.extension().string());
    return path.string();
}

std::unique_ptr<AdmissionStore> openSqliteAdmissionStore(const std::string& path,
                                                         std::string& error) {
    auto store = std::make_unique<SqliteAdmissionStore>(path);
    if (!store->setUp(error)) return nullptr;
    return store;
}

}  // namespace server
