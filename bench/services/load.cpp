// Load generator for tovirunner-services: seeds a store with a million players and drives
// the game's mix over keep-alive connections, printing requests per second and latencies.
//
//   tovi_services_load seed  --db ADDRESS [--players N]
//   tovi_services_load serve --db ADDRESS [--listen HOST:PORT] [--threads N] [--port-file F]
//   tovi_services_load places --db ADDRESS      (after seed: a place's cost, counts vs COUNT(*))
//   tovi_services_load drive --port P [--host H] [--players N] [--connections C] [--seconds S]
//                            [--warmup S] [--label TEXT] [--mix game|top|own|submit|health]
//
// "serve" is the server's own library (router, handlers, stores, HTTP server) with a bench
// authenticator in place of sessions: token "p<N>" is player N (user "u<N>", social "s<N>").
// Sessions are looked up by the accounts half; their cost is not part of this figure.
// Seeded player N has document "d<N>" with score ScoreOf(N), uniform in [0, 50000).
//
// The mix, per request: 80% the top 10 (orderBy score desc, limit 10), 10% the player's own
// document with its place (where id ==), 10% score submissions (PATCH of the player's
// document), half of them an improvement and half a lower score the server refuses.
#include "services_server/app.h"
#include "services_server/db/migrations.h"
#include "services_server/documents/score_store.h"
#include "services_server/http/client.h"
#include "services_server/http/log.h"
#include "services_server/http/server.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <thread>
#include <unordered_map>

using namespace services::server;
using Clock = std::chrono::steady_clock;

namespace {

// Scatters neighbouring players over the scores without storing anything: player 1 gets 2654435761
// % 50000 = 35761, and player 2 wraps past 2^32 to 1013904226 and gets 4226. Seed writes the same
// formula in SQL and Drive relies on the two agreeing, so change them together.
int64_t ScoreOf(int64_t n) { return ((n * 2654435761LL) % 4294967296LL) % 50000; }

// Keys keep their dashes, as in "--port". A missing key gives the fallback, but an option given as
// an empty string gives that empty string.
struct Args {
    std::map<std::string, std::string> values;
    std::string Get(const std::string& key, const std::string& fallback) const {
        auto it = values.find(key);
        return it == values.end() ? fallback : it->second;
    }
    // The fallback goes through text and back. A value that does not start with a number makes
    // stol throw, which main turns into exit code 1.
    long Num(const std::string& key, long fallback) const { return std::stol(Get(key, std::to_string(fallback))); }
};

class BenchAuthenticator final : public Authenticator {
public:
    // "p42" becomes u42, s42 and P42, matching what Seed writes for player 42. Whether the rest is
    // a number, or such a player exists, is not checked. It keeps no state, so concurrent calls
    // share nothing.
    std::optional<Caller> Authenticate(std::string_view token) override {
        if (token.size() < 2 || token[0] != 'p') return std::nullopt;
        std::string n(token.substr(1));
        return Caller{"u" + n, "s" + n, "P" + n};
    }
};

int Seed(const Args& args) {
    long players = args.Num("--players", 1000000);
    std::string error;
    auto database = db::Open(args.Get("--db", ""), 1, &error);
    if (!database) return std::cerr << error << "\n", 1;
    db::Migrate(*database, ServicesApp::Migrations());
    auto lease = database->Acquire();
    auto start = Clock::now();
    // Emptying, filling and recounting share one write transaction, so a failure part way does not
    // leave new rows beside old counts.
    db::InTransaction(*lease, db::TxMode::Write, [&](db::Connection& c) {
        c.Exec("DELETE FROM score_documents");
        // Must give the same result as ScoreOf for every n.
        std::string score = "(((n * 2654435761) % 4294967296) % 50000)";
        if (c.dialect() == db::Dialect::Postgres) {
            c.Exec("INSERT INTO score_documents (doc_id, user_id, social_id, score, name, created_ms, updated_ms)"
                   " SELECT 'd' || n, 'u' || n, 's' || n, " + score + ", 'P' || n, 0, 0"
                   " FROM generate_series(0::bigint, $1::bigint - 1) AS n",
                   {static_cast<int64_t>(players)});
        } else {
            // Counts up from 0 and stops before $1: for 3 players the rows are 0, 1 and 2, the
            // same numbers generate_series gives in the other branch.
            c.Exec("WITH RECURSIVE c(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM c WHERE n + 1 < $1)"
                   " INSERT INTO score_documents (doc_id, user_id, social_id, score, name, created_ms, updated_ms)"
                   " SELECT 'd' || n, 'u' || n, 's' || n, " + score + ", 'P' || n, 0, 0 FROM c",
                   {static_cast<int64_t>(players)});
        }
        // The rows were inserted directly, not through the store, so the counts it ranks by are
        // built here from the finished table.
        ScoreStore::RebuildCounts(c);
    });
    // Renews the planner's statistics after the bulk load, so that later queries are planned for
    // the table's new size. Its time is part of the printed figure.
    lease->ExecScript("ANALYZE");
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("seeded %ld players into %s in %.1f s\n", players, database->Describe().c_str(), seconds);
    return 0;
}

int Serve(const Args& args) {
    std::string error;
    unsigned threads = static_cast<unsigned>(args.Num("--threads", 0));
    // The same number sizes the database's connections and the server's threads, so that there is
    // a connection for each thread.
    if (!threads) threads = HttpServer::DefaultThreads();
    auto database = db::Open(args.Get("--db", ""), threads, &error);
    if (!database) return std::cerr << error << "\n", 1;
    db::Migrate(*database, ServicesApp::Migrations());
    Options options;
    options.dataDir = "/nonexistent";
    BenchAuthenticator auth;
    ServicesApp app(*database, auth, options);
    HttpServer server(app.router());
    HttpServerOptions http;
    auto listen = ListenAddress::Parse(args.Get("--listen", "127.0.0.1:0"), &error);
    if (!listen) return std::cerr << error << "\n", 2;
    http.listen = *listen;
    http.threads = threads;
    Log::SetRequestLines(args.Get("--request-log", "on") == "on");
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // Blocked before Start, because new threads inherit the mask: SIGINT or SIGTERM then stays
    // pending until sigwait takes it, instead of ending the process before Stop runs.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    if (!server.Start(http, &error)) return std::cerr << error << "\n", 1;
    // Written after Start has succeeded, so a script can wait for the file and then connect. With
    // the default port 0 the system picks the port, and this is how the script learns it.
    if (auto file = args.Get("--port-file", ""); !file.empty()) std::ofstream(file) << server.Port() << "\n";
    std::fprintf(stderr, "serving %s on port %u with %u threads\n", database->Describe().c_str(), server.Port(), threads);
    int caught = 0;
    sigwait(&stop, &caught);
    server.Stop();
    return 0;
}

// The cost of one place at the top, the middle and the bottom of the table, through the rank
// counts and through a plain count of the higher scores over the score index.
int Places(const Args& args) {
    std::string error;
    auto database = db::Open(args.Get("--db", ""), 2, &error);  // one for the store, one held here
    if (!database) return std::cerr << error << "\n", 1;
    ScoreStore store(*database);
    auto lease = database->Acquire();
    int64_t players = lease->Exec("SELECT COUNT(*) FROM score_documents").rows[0].Int(0);
    std::printf("places on %s, %lld players:\n", database->Describe().c_str(), static_cast<long long>(players));
    for (double at : {0.0001, 0.5, 0.9999}) {
        // Turns a fraction of the table into a row: with 1,000,000 players the offsets are 100,
        // 500000 and 999900. The doc_id settles the order of equal scores.
        auto row = lease->Exec("SELECT score FROM score_documents ORDER BY score DESC, doc_id LIMIT 1 OFFSET $1",
                               {static_cast<int64_t>(at * static_cast<double>(players))});
        int64_t score = row.rows[0].Int(0);
        const int rounds = 200;
        auto t0 = Clock::now();
        int64_t place = 0;
        for (int i = 0; i < rounds; ++i) place = store.PlaceOf(score);
        auto t1 = Clock::now();
        int64_t counted = 0;
        // Five rounds rather than 200, as a count near the bottom passes over almost the whole
        // table; each total is divided by its own number of rounds. A place is one more than the
        // number of strictly higher scores, so equal scores share it: three higher scores give
        // place 4.
        for (int i = 0; i < 5; ++i)
            counted = lease->Exec("SELECT COUNT(*) FROM score_documents WHERE score > $1", {score}).rows[0].Int(0) + 1;
        auto t2 = Clock::now();
        std::printf("  score %6lld: place %8lld in %7.1f us with the rank counts; COUNT(*) of higher scores %8lld in %9.1f us\n",
                    static_cast<long long>(score), static_cast<long long>(place),
                    std::chrono::duration<double, std::micro>(t1 - t0).count() / rounds, static_cast<long long>(counted),
                    std::chrono::duration<double, std::micro>(t2 - t1).count() / 5);
    }
    return 0;
}

// kKinds is the number of kinds and sizes the arrays, so it stays last, and kKindNames follows the
// same order.
enum Kind { kTop, kRank, kImprove, kLower, kKinds };
const char* kKindNames[] = {"top-10", "own place", "submit (improve)", "submit (lower)"};

// One for each connection's thread, which alone writes it; Drive reads it after joining the
// threads, so it needs no lock.
struct ThreadStats {
    std::vector<uint32_t> micros[kKinds];
    std::map<int, long> statuses;
    long failures = 0;
};

// Takes microseconds and returns milliseconds. With 200 samples, p = 0.5 picks index 100 of the
// sorted order; the index is held to the last sample, and no samples give 0. nth_element reorders
// the vector in place instead of sorting it in full.
double Percentile(std::vector<uint32_t>& v, double p) {
    if (v.empty()) return 0;
    size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(i), v.end());
    return v[i] / 1000.0;
}

// Runs one thread for each connection, and each sends its next request once the last has returned,
// so the request rate follows from the latencies and the number of connections.
int Drive(const Args& args) {
    std::string host = args.Get("--host", "127.0.0.1");
    auto port = static_cast<uint16_t>(args.Num("--port", 8787));
    long players = args.Num("--players", 1000000);
    int connections = static_cast<int>(args.Num("--connections", 32));
    // Whole seconds: Num reads with stol, so 1.5 counts as 1.
    double seconds = static_cast<double>(args.Num("--seconds", 20)), warmup = static_cast<double>(args.Num("--warmup", 3));
    std::string label = args.Get("--label", "server");
    // "game" is the mix above; "health", "top", "own" and "submit" send only that kind of
    // request, to find what limits the mix.
    std::string mix = args.Get("--mix", "game");

    // `measuring` decides whether results are kept, while `done` ends the loops; requests flow
    // during the warm-up too.
    std::atomic<bool> measuring{false}, done{false};
    std::vector<ThreadStats> stats(static_cast<size_t>(connections));
    std::vector<std::thread> threads;
    const std::string top =
        R"({"collection":"runner/game_data/scores","orderBy":{"field":"score","direction":"desc"},"limit":10})";
    for (int t = 0; t < connections; ++t) {
        threads.emplace_back([&, t] {
            HttpClient client(host, port, 30000);
            // Seeded from the thread's number, so a thread draws the same random numbers on every
            // run.
            std::mt19937_64 random(static_cast<uint64_t>(t) * 7919 + 1);
            // Cuts the players into ranges that do not overlap: 10 players over 3 connections give
            // 0-2, 3-5 and 6-9. No other thread here submits for these players, so `raised` can be
            // private. There must be at least as many players as connections, because the draw
            // below divides by the size of the range.
            int64_t first = players * t / connections, last = players * (t + 1) / connections;
            std::unordered_map<int64_t, int64_t> raised;  // this thread's players whose score it raised
            ThreadStats& s = stats[static_cast<size_t>(t)];
            while (!done.load(std::memory_order_relaxed)) {
                int64_t player = first + static_cast<int64_t>(random() % static_cast<uint64_t>(last - first));
                std::string n = std::to_string(player);
                std::vector<Header> auth = {{"Authorization", "Bearer p" + n}};
                unsigned r = static_cast<unsigned>(random() % 100);
                // Of the hundred values of r, 0-79 ask for the top, 80-89 for the player's own
                // place, 90-94 improve and 95-99 submit lower.
                Kind kind = r < 80 ? kTop : r < 90 ? kRank : r < 95 ? kImprove : kLower;
                // Health checks are filed under kTop as well, so the report lists them in the
                // "top-10" row.
                if (mix == "top" || mix == "health") kind = kTop;
                if (mix == "own") kind = kRank;
                if (mix == "submit") kind = r % 2 ? kImprove : kLower;
                auto begin = Clock::now();
                ClientResponse response;
                if (mix == "health") {
                    response = client.Send("GET", "/health");
                } else if (kind == kTop) {
                    response = client.Send("POST", "/v1/query", top, auth);
                } else if (kind == kRank) {
                    response = client.Send("POST", "/v1/query",
                                           R"({"collection":"runner/game_data/scores","where":{"field":"id","op":"==","value":"u)" +
                                               n + "\"}}",
                                           auth);
                } else {
                    auto it = raised.find(player);
                    // Unless this thread has raised it, the score is taken to be the seeded one,
                    // so the split between improving and lower submissions holds for a freshly
                    // seeded store.
                    int64_t current = it == raised.end() ? ScoreOf(player) : it->second;
                    // From 35761 an improvement lands between 35762 and 36261, and a lower
                    // submission sends 35760.
                    int64_t score = kind == kImprove ? current + 1 + static_cast<int64_t>(random() % 500)
                                                     : std::max<int64_t>(0, current - 1);
                    if (kind == kLower && current == 0) score = 0;  // nothing lower: an equal score
                    response = client.Send("PATCH", "/v1/documents/runner/game_data/scores/d" + n,
                                           "{\"score\":" + std::to_string(score) + ",\"name\":\"P" + n + "\"}", auth);
                    // Remembered only once the server has accepted it, and before the warm-up
                    // check below, so improvements made during the warm-up count as well.
                    if (kind == kImprove && response.status == 200) raised[player] = score;
                }
                auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin).count();
                // Decided when the answer arrives: a request begun in the warm-up but answered
                // inside the window is counted, and one still under way when the window closes is
                // not.
                if (!measuring.load(std::memory_order_relaxed)) continue;
                s.micros[kind].push_back(static_cast<uint32_t>(micros));
                ++s.statuses[response.status];
                if (response.status == 0) ++s.failures;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
    measuring = true;
    auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    measuring = false;
    // The rate is divided by the time that really passed, as a sleep may last longer than asked.
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    done = true;
    // Each thread finishes the request it is in before it sees `done`; the statistics are read
    // after this.
    for (auto& th : threads) th.join();

    std::vector<uint32_t> all, kinds[kKinds];
    std::map<int, long> statuses;
    for (ThreadStats& s : stats) {
        for (int k = 0; k < kKinds; ++k) {
            // Samples are pooled, not percentiles, since a percentile of the whole cannot be
            // worked out from those of the threads.
            kinds[k].insert(kinds[k].end(), s.micros[k].begin(), s.micros[k].end());
            all.insert(all.end(), s.micros[k].begin(), s.micros[k].end());
        }
        for (auto [code, count] : s.statuses) statuses[code] += count;
    }
    std::printf("%s: %.0f requests/s over %.0f s, %d connections; p50 %.2f ms, p99 %.2f ms, p99.9 %.2f ms\n",
                label.c_str(), static_cast<double>(all.size()) / elapsed, elapsed, connections, Percentile(all, 0.50),
                Percentile(all, 0.99), Percentile(all, 0.999));
    for (int k = 0; k < kKinds; ++k)
        std::printf("  %-17s %8zu requests  p50 %.2f ms  p99 %.2f ms\n", kKindNames[k], kinds[k].size(),
                    Percentile(kinds[k], 0.50), Percentile(kinds[k], 0.99));
    std::printf("  statuses:");
    for (auto [code, count] : statuses) std::printf(" %d x %ld", code, count);
    std::printf("\n");
    // Fails the run if a request got status 0, 500 or 503, whatever the speed; other codes are
    // only printed.
    return statuses.count(0) || statuses.count(500) || statuses.count(503) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: tovi_services_load seed|serve|drive [--option value ...]\n";
        return 2;
    }
    Args args;
    // Options are read in pairs, so a last one without a value is dropped: "--seconds 5 --mix"
    // sets just the seconds. A repeated option keeps its last value.
    for (int i = 2; i + 1 < argc; i += 2) args.values[argv[i]] = argv[i + 1];
    std::string mode = argv[1];
    // Exceptions thrown on this thread, such as one from a malformed number, end as a message and
    // exit code 1; a missing or unknown mode gives 2.
    try {
        if (mode == "seed") return Seed(args);
        if (mode == "serve") return Serve(args);
        if (mode == "drive") return Drive(args);
        if (mode == "places") return Places(args);
    } catch (const std::exception& e) {
        std::cerr << mode << ": " << e.what() << "\n";
        return 1;
    }
    std::cerr << "unknown mode " << mode << "\n";
    return 2;
}
