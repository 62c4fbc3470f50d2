// The server's log: one line a message on standard error, written with one write so lines
// from many threads never interleave. Request lines carry the method, the path (never the
// query, which may hold codes or tokens), the status and the time the handler took.
#pragma once

#include <functional>
#include <string_view>

namespace services::server::Log {

void Info(std::string_view message);
void Error(std::string_view message);
void Request(std::string_view method, std::string_view path, int status, double milliseconds);

// Sends every line (without its newline) to sink instead of standard error; an empty sink
// restores standard error. Set it before the server starts: tests read what would be logged.
void SetSink(std::function<void(std::string_view)> sink);
// Stops request lines (not messages), for load runs where they would measure the terminal.
void SetRequestLines(bool on);

}  // namespace services::server::Log
