#include "engine/store/store_files.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

// The layouts read here are SQLite's documented file formats: the database header (first
// 100 bytes of the store file), the write-ahead log (a 32-byte header, then frames of a
// 24-byte header and one page) and the wal-index header at the start of the -shm file.

namespace engine {

namespace {

namespace fs = std::filesystem;

constexpr char SQLITE_HEADER[] = "SQLite format 3";  // with its terminating NUL: 16 bytes
constexpr uint64_t SMALLEST_DATABASE = 512;          // one page of the smallest page size
constexpr uint32_t WAL_MAGIC = 0x377f0682;           // low bit: big-endian checksums
constexpr uint32_t WAL_VERSION = 3007000;
constexpr size_t WAL_HEADER = 32;
constexpr size_t FRAME_HEADER = 24;
constexpr size_t INDEX_HEADER = 48;    // the wal-index header, kept twice in a row
constexpr size_t BACKFILL_AT = 96;     // frames already copied into the store file
constexpr size_t INDEX_READ = BACKFILL_AT + 4;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

uint32_t BigEndian(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
uint32_t LittleEndian(const uint8_t* p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[0]);
}
uint32_t Native(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// SQLite's running checksum over 32-bit word pairs; `size` is a multiple of 8.
void Checksum(uint32_t (*word)(const uint8_t*), const uint8_t* data, size_t size, uint32_t& s0,
              uint32_t& s1) {
    for (size_t i = 0; i < size; i += 8) {
        s0 += word(data + i) + s1;
        s1 += word(data + i + 4) + s0;
    }
}

std::optional<uint64_t> SizeOf(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    const uint64_t size = fs::file_size(path, ec);
    return ec ? std::nullopt : std::optional<uint64_t>(size);
}

bool ReadAt(std::ifstream& in, uint64_t offset, uint8_t* out, size_t size) {
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size));
    return static_cast<size_t>(in.gcount()) == size;
}

// The log as SQLite's recovery would read it.
struct LogScan {
    bool headerValid = false;
    std::array<uint8_t, 8> salts{};
    uint32_t committedFrames = 0;  // frames up to the last valid commit frame
    uint32_t brokenFrame = 0;      // the first frame that fails its checks (1-based), or 0
    bool sameLogAfterBreak = false;  // a later frame carries this log's salts
};

LogScan ScanLog(const fs::path& path, uint64_t size) {
    LogScan scan;
    std::ifstream in(path, std::ios::binary);
    uint8_t header[WAL_HEADER];
    if (!in || !ReadAt(in, 0, header, WAL_HEADER)) return scan;
    const uint32_t magic = BigEndian(header);
    const uint32_t pageSize = BigEndian(header + 8);
    if ((magic & ~1u) != WAL_MAGIC || BigEndian(header + 4) != WAL_VERSION || pageSize < 512 ||
        pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return scan;
    auto word = (magic & 1) ? BigEndian : LittleEndian;
    uint32_t s0 = 0, s1 = 0;
    Checksum(word, header, 24, s0, s1);
    if (s0 != BigEndian(header + 24) || s1 != BigEndian(header + 28)) return scan;
    scan.headerValid = true;
    std::memcpy(scan.salts.data(), header + 16, 8);

    std::vector<uint8_t> frame(FRAME_HEADER + pageSize);
    const uint64_t frames = (size - WAL_HEADER) / frame.size();
    for (uint64_t i = 0; i < frames; ++i) {
        if (!ReadAt(in, WAL_HEADER + i * frame.size(), frame.data(), frame.size())) break;
        const bool sameLog = std::memcmp(frame.data() + 8, scan.salts.data(), 8) == 0;
        if (scan.brokenFrame) {
            if (sameLog) scan.sameLogAfterBreak = true;
            continue;
        }
        uint32_t t0 = s0, t1 = s1;
        Checksum(word, frame.data(), 8, t0, t1);
        Checksum(word, frame.data() + FRAME_HEADER, pageSize, t0, t1);
        if (!sameLog || BigEndian(frame.data()) == 0 || t0 != BigEndian(frame.data() + 16) ||
            t1 != BigEndian(frame.data() + 20)) {
            scan.brokenFrame = static_cast<uint32_t>(i + 1);
            continue;
        }
        s0 = t0;
        s1 = t1;
        if (BigEndian(frame.data() + 4) != 0) scan.committedFrames = static_cast<uint32_t>(i + 1);
    }
    return scan;
}

// What the last session's wal-index recorded: committed frames, and how many of them were
// already copied into the store file.
struct IndexState {
    uint32_t committedFrames = 0;
    uint32_t copiedFrames = 0;
    std::array<uint8_t, 8> salts{};
};

std::optional<IndexState> ReadIndex(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    uint8_t index[INDEX_READ];
    if (!in || !ReadAt(in, 0, index, INDEX_READ)) return std::nullopt;
    // A header is trusted as SQLite trusts it: both copies alike, initialised, checksummed.
    if (std::memcmp(index, index + INDEX_HEADER, INDEX_HEADER) != 0 || index[12] != 1 ||
        Native(index) != WAL_VERSION)
        return std::nullopt;
    uint32_t s0 = 0, s1 = 0;
    Checksum(Native, index, 40, s0, s1);
    if (s0 != Native(index + 40) || s1 != Native(index + 44)) return std::nullopt;
    IndexState state;
    state.committedFrames = Native(index + 16);
    state.copiedFrames = Native(index + BACKFILL_AT);
    std::memcpy(state.salts.data(), index + 32, 8);
    return state;
}

std::string LogWarning(const fs::path& logPath, const std::optional<uint64_t>& logSize,
                       const std::optional<IndexState>& index) {
    const std::string log = Quoted(logPath.string());
    if (index) {
        if (index->committedFrames <= index->copiedFrames) return {};  // nothing waited in the log
        const std::string waiting = std::to_string(index->committedFrames - index->copiedFrames);
        if (!logSize)
            return "the write-ahead log " + log + " is gone, though the last session left " +
                   waiting + " frame(s) of committed writes in it that the store file lacks: " +
                   "those writes are lost";
        const LogScan scan = ScanLog(logPath, *logSize);
        if (!scan.headerValid || scan.salts != index->salts)
            return "the write-ahead log " + log + " is damaged or was replaced (its header does " +
                   "not match the last session's): the " + waiting +
                   " frame(s) of committed writes it held are lost";
        if (scan.committedFrames < index->committedFrames)
            return "the write-ahead log " + log + " holds " + std::to_string(scan.committedFrames) +
                   " of the " + std::to_string(index->committedFrames) +
                   " frames the last session committed (cut short or damaged): the writes after " +
                   "frame " + std::to_string(scan.committedFrames) + " are lost";
        return {};
    }
    // No index to compare with: only what the log says of itself.
    if (!logSize || *logSize <= WAL_HEADER) return {};
    const LogScan scan = ScanLog(logPath, *logSize);
    if (!scan.headerValid)
        return "the write-ahead log " + log + " has a damaged header, so SQLite ignores it: " +
               "writes it held that the store file lacks, if any, are lost";
    if (scan.brokenFrame && scan.sameLogAfterBreak)
        return "the write-ahead log " + log + " is damaged at frame " +
               std::to_string(scan.brokenFrame) + ": writes from there on are lost";
    return {};
}

}  // namespace

StoreFileReport InspectStoreFiles(const std::string& path) {
    StoreFileReport report;
    const fs::path store(path);
    const fs::path logPath(path + "-wal");
    std::error_code ec;
    if (fs::is_directory(store, ec)) {
        report.refusal = "the path is a folder, not a file";
        return report;
    }
    const std::optional<uint64_t> storeSize = SizeOf(store);
    const std::optional<uint64_t> logSize = SizeOf(logPath);
    if (!storeSize || *storeSize == 0) {
        // SQLite deletes the log of an empty database: what the log holds would be gone.
        if (logSize && *logSize > WAL_HEADER)
            report.refusal = "the file is " + std::string(storeSize ? "empty" : "missing") +
                             " but its write-ahead log " + Quoted(logPath.string()) +
                             " holds data that opening would delete; move both away to start a " +
                             "new store";
        return report;
    }
    uint8_t header[sizeof SQLITE_HEADER];
    std::ifstream in(store, std::ios::binary);
    // An unreadable file is left to SQLite, which says why it cannot open it.
    if (!in) return report;
    if (*storeSize < SMALLEST_DATABASE || !ReadAt(in, 0, header, sizeof header) ||
        std::memcmp(header, SQLITE_HEADER, sizeof header) != 0) {
        report.refusal = "the file is not a database (" + std::to_string(*storeSize) +
                         (*storeSize == 1 ? " byte" : " bytes") + ", without SQLite's header); it is left as it is";
        return report;
    }
    std::string warning = LogWarning(logPath, logSize, ReadIndex(path + "-shm"));
    if (!warning.empty()) report.warnings.push_back(std::move(warning));
    return report;
}

}  // namespace engine
