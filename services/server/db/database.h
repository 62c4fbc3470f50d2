// The store under every concern of the server: one interface, two backends (SQLite, the
// default, and PostgreSQL through libpq), chosen once at start from the --db address.
//
// Statements are always parameterised: "$1", "$2", ... stand for the values on both backends,
// and no value is ever pasted into SQL text. Each connection prepares a statement once and
// keeps it. A handler borrows one connection for its request (Acquire) and gives it back when
// the lease ends; several server processes may share one PostgreSQL, so nothing here caches
// data between requests.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace services::server::db {

enum class Dialect { Sqlite, Postgres };

using Value = std::variant<std::nullptr_t, int64_t, double, std::string>;

class Error : public std::runtime_error {
public:
    enum class Kind {
        Constraint,   // a unique or check constraint refused the write
        Busy,         // lock contention, serialisation failure or deadlock: safe to run again
        Unavailable,  // the database cannot be reached or opened
        Other,
    };
    Error(Kind k, const std::string& message) : std::runtime_error(message), kind(k) {}
    Kind kind;
};

struct Row {
    std::vector<Value> values;
    bool IsNull(size_t column) const;
    int64_t Int(size_t column) const;      // integers, whole reals, or numeric text
    double Real(size_t column) const;
    std::string Text(size_t column) const;  // text; numbers in decimal; null as ""
};

struct Result {
    std::vector<Row> rows;
    int64_t affected = 0;  // rows changed by an INSERT, UPDATE or DELETE
};

enum class TxMode { Read, Write };

class Connection {
public:
    virtual ~Connection() = default;
    virtual Dialect dialect() const = 0;
    // Runs one statement with its values; throws Error.
    virtual Result Exec(std::string_view sql, const std::vector<Value>& params = {}) = 0;
    // Runs statements without values (the DDL of migrations); throws Error.
    virtual void ExecScript(std::string_view sql) = 0;
    virtual void Begin(TxMode mode) = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // True when the connection is lost and must not go back to the pool.
    virtual bool Broken() const { return false; }
};

// Begins at construction, rolls back at destruction unless committed.
class Transaction {
public:
    Transaction(Connection& connection, TxMode mode);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    Connection& _connection;
    bool _open = true;
};

// Runs work in a transaction and commits it, running it again (at most a few times) when the
// database reports contention (Error::Kind::Busy). Other errors pass through.
void InTransaction(Connection& connection, TxMode mode, const std::function<void(Connection&)>& work);

class Database {
public:
    class Lease {
    public:
        Lease(Database& owner, std::unique_ptr<Connection> connection);
        Lease(Lease&& other) noexcept;
        ~Lease();
        Connection& operator*() const { return *_connection; }
        Connection* operator->() const { return _connection.get(); }

    private:
        Database* _owner;
        std::unique_ptr<Connection> _connection;
    };

    virtual ~Database();
    virtual Dialect dialect() const = 0;
    // "sqlite /path/services.db" or "postgresql user@host:port/db": never a password.
    virtual std::string Describe() const = 0;

    // A connection for the caller alone until the lease ends; waits while all are lent out.
    // Throws Error (Unavailable) when a new connection cannot be made.
    Lease Acquire();

protected:
    explicit Database(unsigned poolSize);
    virtual std::unique_ptr<Connection> Connect() = 0;

private:
    void Return(std::unique_ptr<Connection> connection);

    std::mutex _mutex;
    std::condition_variable _available;
    std::vector<std::unique_ptr<Connection>> _idle;
    unsigned _open = 0;
    unsigned _poolSize;
};

// Opens "sqlite:PATH" or "postgresql://..." ("postgres://" too) with room for poolSize
// connections, and makes the first one so that a database that cannot be opened is known at
// once. Nothing, with a message, when the address is malformed or the database cannot be
// opened.
std::unique_ptr<Database> Open(std::string_view address, unsigned poolSize, std::string* error);

// Whether text looks like a database address of one of the two kinds (for the command line).
bool IsDatabaseAddress(std::string_view address);

}  // namespace services::server::db
