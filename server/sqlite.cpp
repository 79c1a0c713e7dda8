/*
 * Wraps SQLite's C calls so that a failed open or prepare leaves a null handle which later calls
 * tolerate. A Database prepares Statements; each is bound, stepped, read by column, and finalized
 * when it goes out of scope. Statements must be gone before their Database, since sqlite3_close
 * refuses to close a connection that still has some.
 */
#include "sqlite.h"

namespace server {

Database::Database(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it must still be closed.
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

Database::~Database() {
    sqlite3_close(db_);
}

bool Database::exec(std::string_view sql) {
    // The copy supplies the terminating zero that sqlite3_exec needs and a string_view may lack.
    return db_ &&
           sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

Statement Database::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    if (db_ && sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
                   SQLITE_OK) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
    return Statement(stmt);
}

std::string Database::error() const {
    return db_ ? sqlite3_errmsg(db_) : "the database is not open";
}

int64_t Database::changes() const {
    return db_ ? sqlite3_changes(db_) : 0;
}

Statement& Statement::bind(int index, std::string_view text) {
    if (stmt_) {
        sqlite3_bind_text(stmt_.get(), index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    return *this;
}

Statement& Statement::bind(int index, double value) {
    if (stmt_) sqlite3_bind_double(stmt_.get(), index, value);
    return *this;
}

Statement& Statement::bind(int index, int64_t value) {
    if (stmt_) sqlite3_bind_int64(stmt_.get(), index, value);
    return *this;
}

bool Statement::step() {
    // Cleared first, so that a failure cannot show the success of an earlier step.
    done_ = false;
    if (!stmt_) return false;
    const int code = sqlite3_step(stmt_.get());
    done_ = code == SQLITE_DONE;
    return code == SQLITE_ROW;
}

void Statement::reset() {
    if (!stmt_) return;
    sqlite3_reset(stmt_.get());
    // sqlite3_reset alone keeps the old parameter values; clearing makes them NULL.
    sqlite3_clear_bindings(stmt_.get());
}

std::string Statement::text(int column) const {
    // The text is fetched before its byte count, because fetching may convert the value and change
    // its length. NULL reads as an empty text, so isNull is needed to tell them apart.
    const unsigned char* t = stmt_ ? sqlite3_column_text(stmt_.get(), column) : nullptr;
    return t ? std::string(reinterpret_cast<const char*>(t),
                           static_cast<size_t>(sqlite3_column_bytes(stmt_.get(), column)))
             : std::string();
}

double Statement::number(int column) const {
    return stmt_ ? sqlite3_column_double(stmt_.get(), column) : 0;
}

int64_t Statement::integer(int column) const {
    return stmt_ ? sqlite3_column_int64(stmt_.get(), column) : 0;
}

bool Statement::isNull(int column) const {
    return !stmt_ || sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL;
}

}  // namespace server
