/*
 * Holds what the database backends share: reading row values, transactions with retries, and a
 * pool of connections. Acquire hands out a Lease, whose destructor gives the connection back
 * through Return, so a lease must not outlive its Database. The idle list and the count of open
 * connections are shared between threads and change under the mutex; a waiting thread is woken
 * when a connection or a free slot comes back.
 */
#include "services_server/db/database.h"

#include "services_server/db/backends.h"

#include <cmath>
#include <cstdlib>
#include <thread>

namespace services::server::db {

bool Row::IsNull(size_t column) const {
    return column >= values.size() || std::holds_alternative<std::nullptr_t>(values[column]);
}

// Converts by the stored type: 2.5 rounds to 3, the text "12abc" reads as 12, and null, unparsable
// text or a missing column gives 0.
int64_t Row::Int(size_t column) const {
    if (column >= values.size()) return 0;
    const Value& v = values[column];
    if (auto* i = std::get_if<int64_t>(&v)) return *i;
    if (auto* d = std::get_if<double>(&v)) return static_cast<int64_t>(std::llround(*d));
    if (auto* s = std::get_if<std::string>(&v)) return std::strtoll(s->c_str(), nullptr, 10);
    return 0;
}

double Row::Real(size_t column) const {
    if (column >= values.size()) return 0;
    const Value& v = values[column];
    if (auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&v)) return *d;
    if (auto* s = std::get_if<std::string>(&v)) return std::strtod(s->c_str(), nullptr);
    return 0;
}

std::string Row::Text(size_t column) const {
    if (column >= values.size()) return "";
    const Value& v = values[column];
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    // to_string writes six decimals, so 1.5 becomes "1.500000".
    if (auto* d = std::get_if<double>(&v)) return std::to_string(*d);
    return "";
}

Transaction::Transaction(Connection& connection, TxMode mode) : _connection(connection) {
    _connection.Begin(mode);
}

// Rolls back when the scope is left before Commit was called, as when work throws. The catch
// matters because an exception leaving a destructor ends the program.
Transaction::~Transaction() {
    if (!_open) return;
    try {
        _connection.Rollback();
    } catch (...) {
        // A lost connection has rolled back by itself; it is dropped from the pool.
    }
}

void Transaction::Commit() {
    _open = false;
    _connection.Commit();
}

// Runs work up to five times, each in a new transaction, so its effects outside the database must
// bear repeating. Only Busy is retried, after waits of 200, 400, 800 and 1600 microseconds; other
// errors go to the caller at once.
void InTransaction(Connection& connection, TxMode mode, const std::function<void(Connection&)>& work) {
    for (int attempt = 0;; ++attempt) {
        try {
            Transaction tx(connection, mode);
            work(connection);
            tx.Commit();
            return;
        } catch (const Error& e) {
            if (e.kind != Error::Kind::Busy || attempt >= 4) throw;
            std::this_thread::sleep_for(std::chrono::microseconds(200 << std::min(attempt, 5)));
        }
    }
}

Database::Lease::Lease(Database& owner, std::unique_ptr<Connection> connection)
    : _owner(&owner), _connection(std::move(connection)) {}

// The moved-from lease is left with a null connection, so its destructor returns nothing.
Database::Lease::Lease(Lease&& other) noexcept
    : _owner(other._owner), _connection(std::move(other._connection)) {}

Database::Lease::~Lease() {
    if (_connection) _owner->Return(std::move(_connection));
}

// A pool of 0 would make Acquire wait forever, so it becomes 1.
Database::Database(unsigned poolSize) : _poolSize(poolSize ? poolSize : 1) {}

Database::~Database() = default;

Database::Lease Database::Acquire() {
    {
        std::unique_lock lock(_mutex);
        _available.wait(lock, [&] { return !_idle.empty() || _open < _poolSize; });
        if (!_idle.empty()) {
            auto connection = std::move(_idle.back());
            _idle.pop_back();
            return Lease(*this, std::move(connection));
        }
        // The slot is claimed under the lock, but Connect runs outside it, so a slow connection
        // does not hold up other threads. A failed Connect must give the slot back.
        ++_open;
    }
    try {
        return Lease(*this, Connect());
    } catch (...) {
        std::lock_guard lock(_mutex);
        --_open;
        _available.notify_one();
        throw;
    }
}

void Database::Return(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(_mutex);
    // A broken connection is dropped and frees its slot, so a waiting thread can connect anew.
    if (connection->Broken())
        --_open;
    else
        _idle.push_back(std::move(connection));
    _available.notify_one();
}

bool IsDatabaseAddress(std::string_view address) {
    return address.starts_with("sqlite:") || address.starts_with("postgresql://") ||
           address.starts_with("postgres://");
}

std::unique_ptr<Database> Open(std::string_view address, unsigned poolSize, std::string* error) {
    std::unique_ptr<Database> database;
    if (address.starts_with("sqlite:")) {
        std::string path(address.substr(7));
        if (path.empty()) {
            if (error) *error = "database address 'sqlite:' names no file";
            return nullptr;
        }
        database = MakeSqliteDatabase(path, poolSize);
    } else if (address.starts_with("postgresql://") || address.starts_with("postgres://")) {
        database = MakePostgresDatabase(std::string(address), poolSize);
    } else {
        if (error) *error = "database address must be sqlite:PATH or postgresql://...";
        return nullptr;
    }
    try {
        // The first connection proves the database can be opened and stays in the pool.
        database->Acquire();
    } catch (const Error& e) {
        if (error) *error = e.what();
        return nullptr;
    }
    return database;
}

}  // namespace services::server::db
