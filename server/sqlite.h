// A thin owner of one SQLite connection and its prepared statements. Errors are values: a
// failed step or statement gives false, and the database says why in error().
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace server {

class Statement;

class Database {
  public:
    // Opens (creating) the file; check isOpen().
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool isOpen() const { return db_ != nullptr; }
    // Runs one or more statements without results.
    bool exec(std::string_view sql);
    Statement prepare(std::string_view sql);
    std::string error() const;
    int64_t changes() const;

  private:
    sqlite3* db_ = nullptr;
};

// One transaction, begun when made: it is committed by commit() and rolled back otherwise, at
// its end, however the work in it ended. A writing one holds the database's write lock from its
// start; a reading one takes no lock and sees the database as it was at its first read.
class Transaction {
  public:
    enum class Kind { writing, reading };
    explicit Transaction(Database& db, Kind kind = Kind::writing)
        : db_(db), begun_(db.exec(kind == Kind::writing ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED")) {}
    ~Transaction() {
        if (begun_ && !committed_) db_.exec("ROLLBACK");
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool begun() const { return begun_; }
    bool commit() { return committed_ = begun_ && db_.exec("COMMIT"); }

  private:
    Database& db_;
    bool begun_;
    bool committed_ = false;
};

class Statement {
  public:
    Statement() = default;  // none: every step fails (until one is prepared into it)
    Statement(Statement&&) noexcept = default;
    Statement& operator=(Statement&&) noexcept = default;

    bool isValid() const { return stmt_ != nullptr; }
    // Parameters are 1-based; texts are copied.
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, double value);
    Statement& bind(int index, int64_t value);
    // True while there is a row; false at the end or on an error (see done()).
    bool step();
    // The last step ran to completion without an error.
    bool done() const { return done_; }
    void reset();

    std::string text(int column) const;
    double number(int column) const;
    int64_t integer(int column) const;
    bool isNull(int column) const;

  private:
    friend class Database;
    struct Finalize {
        void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
    };
    explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
    bool done_ = false;
};

}  // namespace server
