/*
 * Each line goes to as many as three places, stderr, an open file and an in-memory list, each
 * switched by its own namespace-level variable.
 */
#include "engine/core/log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace engine::Log {

namespace {
FILE* g_file = nullptr;
bool g_capturing = false;
bool g_quiet = false;
std::vector<std::string> g_captured;
}  // namespace

bool OpenFile(const std::string& path, std::string* error) {
    // Closing first keeps a second open from leaking the earlier handle. If the new open fails,
    // file output stays off.
    CloseFile();
    g_file = std::fopen(path.c_str(), "a");
    if (!g_file && error) *error = std::strerror(errno);
    return g_file != nullptr;
}

void CloseFile() {
    if (g_file) std::fclose(g_file);
    g_file = nullptr;
}

void Write(LogLevel level, std::string_view line) {
    const char* prefix = level == LogLevel::Error ? "ERROR " : "";
    if (!g_quiet)
        std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(line.size()), line.data());
    if (g_file) {
        std::fprintf(g_file, "%s%.*s\n", prefix, static_cast<int>(line.size()), line.data());
        // Flushed per line so the latest messages are already out of the process if it crashes.
        std::fflush(g_file);
    }
    if (g_capturing) g_captured.emplace_back(std::string(prefix) + std::string(line));
}

void StartCapture() {
    g_captured.clear();
    g_capturing = true;
}

std::vector<std::string> StopCapture() {
    g_capturing = false;
    // Moving leaves the list in an unspecified state; StartCapture clears it before the next
    // capture.
    return std::move(g_captured);
}

const std::vector<std::string>& Captured() { return g_captured; }

void SetQuiet(bool quiet) { g_quiet = quiet; }

}  // namespace engine::Log
