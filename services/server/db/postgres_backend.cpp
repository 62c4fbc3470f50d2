// PostgreSQL through libpq: one server connection per pooled connection, statements prepared
// once per connection by name, values sent as text and typed by the server from the statement.
#include "services_server/db/backends.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace services::server::db {

namespace {

// Type ids of the columns we convert to numbers (pg_type.oid).
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701, kNumeric = 1700;

// Replaces libpq's default processor, which prints to stderr; otherwise CREATE TABLE IF NOT EXISTS
// would write a notice there whenever the table exists.
void IgnoreNotice(void*, const char*) {}

// libpq's messages span lines; the log wants one.
std::string OneLine(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '\n' || c == '\t' || c == '\r') c = ' ';
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out.push_back(c);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

class PostgresConnection final : public Connection {
public:
    // Takes ownership of pg, which the destructor finishes; the caller must not close it
    // afterwards.
    explicit PostgresConnection(PGconn* pg) : _pg(pg) { PQsetNoticeProcessor(_pg, IgnoreNotice, nullptr); }
    ~PostgresConnection() override { PQfinish(_pg); }

    Dialect dialect() const override { return Dialect::Postgres; }
    bool Broken() const override { return _broken || PQstatus(_pg) != CONNECTION_OK; }

    Result Exec(std::string_view sql, const std::vector<Value>& params) override {
        const std::string& name = Prepare(sql);
        // Holds the text of the numbers and strings while values points into it. It is sized
        // before the loop and never grows, so the pointers stay valid until the call returns.
        std::vector<std::string> text(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        for (size_t i = 0; i < params.size(); ++i) {
            const Value& v = params[i];
            // A null value matches none of the branches and reaches the continue, leaving its
            // pointer at nullptr, which libpq sends as SQL NULL. An empty string keeps a pointer
            // and stays distinct from null.
            if (auto* n = std::get_if<int64_t>(&v)) text[i] = std::to_string(*n);
            else if (auto* d = std::get_if<double>(&v)) {
                char buf[32];
                // Seventeen significant digits bring any finite double back unchanged: 0.1 is sent
                // as 0.10000000000000001. The longest such text is 24 characters, so it fits the
                // buffer.
                std::snprintf(buf, sizeof buf, "%.17g", *d);
                text[i] = buf;
            } else if (auto* s = std::get_if<std::string>(&v)) text[i] = *s;
            else continue;
            values[i] = text[i].c_str();
        }
        PGresult* res = PQexecPrepared(_pg, name.c_str(), static_cast<int>(params.size()), values.data(), nullptr,
                                       nullptr, 0);
        return Take(res, "statement");
    }

    void ExecScript(std::string_view sql) override {
        // A string_view need not end in a zero byte, and PQexec needs one. PQexec also accepts
        // several statements separated by semicolons, which a prepared statement does not.
        std::string text(sql);
        Take(PQexec(_pg, text.c_str()), "script");
    }

    void Begin(TxMode mode) override {
        // A read transaction sees one snapshot for all its statements, so several SELECTs agree
        // with each other while writers commit. A write transaction uses the server's default
        // isolation.
        Take(PQexec(_pg, mode == TxMode::Write ? "BEGIN" : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"), "begin");
    }
    void Commit() override { Take(PQexec(_pg, "COMMIT"), "commit"); }
    void Rollback() override {
        // The outcome is dropped so that a rollback during error handling does not throw; a lost
        // connection still shows in Broken.
        PGresult* res = PQexec(_pg, "ROLLBACK");
        PQclear(res);
    }

private:
    // Names run s0, s1, s2 by the size of the map. A failed prepare throws before the insert, so
    // its number is used again. The returned reference survives later inserts, since rehashing an
    // unordered_map does not move its elements.
    const std::string& Prepare(std::string_view sql) {
        auto found = _prepared.find(std::string(sql));
        if (found != _prepared.end()) return found->second;
        std::string name = "s" + std::to_string(_prepared.size());
        std::string text(sql);
        Take(PQprepare(_pg, name.c_str(), text.c_str(), 0, nullptr), "prepare");
        return _prepared.emplace(std::move(text), std::move(name)).first->second;
    }

    // Owns res from here on: Clear frees it on return and on throw, and accepts null. Failure
    // copies its message out of res before the throw unwinds, so the error does not point into
    // freed memory.
    Result Take(PGresult* res, const char* what) {
        struct Clear {
            PGresult* r;
            ~Clear() { PQclear(r); }
        } clear{res};
        ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw Failure(res, what);
        Result result;
        int rows = PQntuples(res), columns = PQnfields(res);
        result.rows.reserve(static_cast<size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            Row row;
            row.values.reserve(static_cast<size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                // Must come before PQgetvalue, which gives an empty string for a null and would
                // make the two look alike.
                if (PQgetisnull(res, r, c)) {
                    row.values.emplace_back(nullptr);
                    continue;
                }
                const char* v = PQgetvalue(res, r, c);
                switch (PQftype(res, c)) {
                    case kInt2:
                    case kInt4:
                    case kInt8: row.values.emplace_back(static_cast<int64_t>(std::strtoll(v, nullptr, 10))); break;
                    case kBool: row.values.emplace_back(static_cast<int64_t>(v[0] == 't')); break;
                    case kFloat4:
                    case kFloat8: row.values.emplace_back(std::strtod(v, nullptr)); break;
                    case kNumeric:
                        // Aggregates such as SUM over BIGINT come back as numeric. Without a point
                        // or exponent the text becomes an integer, so "42" gives 42 and "42.5"
                        // gives a double.
                        if (std::strpbrk(v, ".eE")) row.values.emplace_back(std::strtod(v, nullptr));
                        else row.values.emplace_back(static_cast<int64_t>(std::strtoll(v, nullptr, 10)));
                        break;
                    default: row.values.emplace_back(std::string(v, static_cast<size_t>(PQgetlength(res, r, c))));
                }
            }
            result.rows.push_back(std::move(row));
        }
        const char* affected = PQcmdTuples(res);
        result.affected = affected && *affected ? std::strtoll(affected, nullptr, 10) : 0;
        return result;
    }

    Error Failure(PGresult* res, const char* what) {
        const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
        std::string message = std::string(what) + ": " + OneLine(res ? PQresultErrorMessage(res) : PQerrorMessage(_pg));
        // The connection is checked before the SQLSTATE, because a dropped connection often leaves
        // no code at all. Setting _broken makes the loss permanent for this object.
        if (PQstatus(_pg) != CONNECTION_OK) {
            _broken = true;
            return Error(Error::Kind::Unavailable, message);
        }
        std::string_view code = state ? state : "";
        if (code.starts_with("23")) return Error(Error::Kind::Constraint, message);
        // Serialisation failure, deadlock and lock not available, in that order; InTransaction
        // runs the work again on this kind.
        if (code == "40001" || code == "40P01" || code == "55P03") return Error(Error::Kind::Busy, message);
        // Class 08 is connection exceptions, and 57P covers a server shutting down or still
        // starting. A cancelled query is 57014, does not match and falls through to Other.
        if (code.starts_with("08") || code.starts_with("57P")) {
            _broken = true;
            return Error(Error::Kind::Unavailable, message);
        }
        return Error(Error::Kind::Other, message);
    }

    PGconn* _pg;
    bool _broken = false;
    std::unordered_map<std::string, std::string> _prepared;
};

class PostgresDatabase final : public Database {
public:
    PostgresDatabase(std::string conninfo, unsigned poolSize) : Database(poolSize), _conninfo(std::move(conninfo)) {
        // The address as it may be shown: user, host, port and database, never a password.
        char* error = nullptr;
        PQconninfoOption* options = PQconninfoParse(_conninfo.c_str(), &error);
        std::string user, host, port, dbname;
        if (options) {
            for (PQconninfoOption* o = options; o->keyword; ++o) {
                // The parser lists every option it knows, and those without a value have a null
                // val that strcmp and the assignments must not see.
                if (!o->val) continue;
                if (!std::strcmp(o->keyword, "user")) user = o->val;
                else if (!std::strcmp(o->keyword, "host")) host = o->val;
                else if (!std::strcmp(o->keyword, "port")) port = o->val;
                else if (!std::strcmp(o->keyword, "dbname")) dbname = o->val;
            }
            PQconninfoFree(options);
        }
        PQfreemem(error);
        // User ann, host db1, port 5433 and database app give "postgresql ann@db1:5433/app"; with
        // nothing set it reads "postgresql localhost/(default)".
        _described = "postgresql " + (user.empty() ? "" : user + "@") + (host.empty() ? "localhost" : host) +
                     (port.empty() ? "" : ":" + port) + "/" + (dbname.empty() ? "(default)" : dbname);
    }
    Dialect dialect() const override { return Dialect::Postgres; }
    std::string Describe() const override { return _described; }

protected:
    std::unique_ptr<Connection> Connect() override {
        PGconn* pg = PQconnectdb(_conninfo.c_str());
        if (!pg || PQstatus(pg) != CONNECTION_OK) {
            std::string why = OneLine(pg ? PQerrorMessage(pg) : "out of memory");
            // A failed attempt still hands back an object that must be finished, and its message
            // lives inside it, so why is copied first.
            PQfinish(pg);
            throw Error(Error::Kind::Unavailable, "cannot connect to " + _described + ": " + why);
        }
        return std::make_unique<PostgresConnection>(pg);
    }

private:
    std::string _conninfo;
    std::string _described;
};

}  // namespace

std::unique_ptr<Database> MakePostgresDatabase(std::string conninfo, unsigned poolSize) {
    return std::make_unique<PostgresDatabase>(std::move(conninfo), poolSize);
}

}  // namespace services::server::db
