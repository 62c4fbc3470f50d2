// The engine log: one line a message, at two levels, to stderr and to the log file.
//
// Per-frame code does not log; bad data and outside failures are logged with the module
// that met them, and the game goes on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Plain, Error };

namespace Log {
// Opens (appending) the log file; until then lines go to stderr only. False, with the
// system's reason in *error (when given), when the file cannot be written (a folder, no
// permission): lines then still go to stderr.
bool OpenFile(const std::string& path, std::string* error = nullptr);
void CloseFile();
void Write(LogLevel level, std::string_view line);
inline void Info(std::string_view line) { Write(LogLevel::Plain, line); }
inline void Error(std::string_view line) { Write(LogLevel::Error, line); }

// Keeps a copy of every line in memory, for tests that assert what was logged.
void StartCapture();
std::vector<std::string> StopCapture();
// Lines captured so far, without stopping the capture.
const std::vector<std::string>& Captured();
// Silences stderr (the file and the capture still get the lines).
void SetQuiet(bool quiet);
}  // namespace Log

}  // namespace engine
