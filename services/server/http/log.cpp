/*
 * Turns messages and finished requests into log lines stamped with UTC time and passes each to the
 * sink, or to standard error when no sink is set. Info, Error and Request build the whole line
 * first, running the caller's text through AppendPrintable, and then call Emit, so the newline at
 * the end is the log's own. The sink and the request-line switch are process-wide state.
 */
#include "services_server/http/log.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace services::server::Log {

namespace {

// Read without a lock by every thread that logs, so it may change only while no other thread can
// be logging.
std::function<void(std::string_view)> g_sink;
std::atomic<bool> g_requestLines{true};

// The line as it may be shown: bytes that could forge a line or a terminal sequence become
// %XX, and an overlong path is cut.
void AppendPrintable(std::string& out, std::string_view text, size_t limit) {
    static const char* hex = "0123456789ABCDEF";
    size_t n = 0;
    for (unsigned char c : text) {
        // The limit counts bytes read, not written: 200 control bytes come out as 600 characters,
        // and the 201st byte ends the text with "...".
        if (++n > limit) {
            out += "...";
            return;
        }
        // '%' is escaped too, so a real newline shows as %0A while the typed text "%0A" shows as
        // %250A.
        if (c < 0x20 || c == 0x7f || c == '%') {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
}

void Emit(std::string line) {
    if (g_sink) {
        g_sink(line);
        return;
    }
    line.push_back('\n');
    const char* p = line.data();
    size_t left = line.size();
    // A write may take only part of the line; the loop goes on from the first byte not yet
    // written.
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n <= 0) return;  // nowhere to log to: the server goes on
        p += n;
        left -= static_cast<size_t>(n);
    }
}

std::string Stamp() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

}  // namespace

void Info(std::string_view message) {
    std::string line = Stamp();
    AppendPrintable(line, message, 2000);
    Emit(std::move(line));
}

void Error(std::string_view message) {
    std::string line = Stamp() + "error: ";
    AppendPrintable(line, message, 2000);
    Emit(std::move(line));
}

void Request(std::string_view method, std::string_view path, int status, double milliseconds) {
    // Relaxed order is enough because the flag guards no other data.
    if (!g_requestLines.load(std::memory_order_relaxed)) return;
    std::string line = Stamp();
    AppendPrintable(line, method, 16);
    line.push_back(' ');
    AppendPrintable(line, path, 200);
    char tail[48];
    std::snprintf(tail, sizeof tail, " %d %.2fms", status, milliseconds);
    line += tail;
    Emit(std::move(line));
}

void SetSink(std::function<void(std::string_view)> sink) { g_sink = std::move(sink); }
void SetRequestLines(bool on) { g_requestLines.store(on); }

}  // namespace services::server::Log
