// What the fuzz targets share: a scratch folder of their own, and a check that stops the
// run (so libFuzzer records the input) when a promise of the code under test is broken.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tovi_fuzz {

// A property the code promises failed: the input that did it is a finding like a crash.
#define FUZZ_CHECK(condition, what)                                                     \
    do {                                                                                \
        if (!(condition)) {                                                             \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, __FILE__, __LINE__); \
            std::abort();                                                               \
        }                                                                               \
    } while (0)

// A fresh folder under $TOVI_FUZZ_TMP, else /dev/shm (store writes sync, and syncing in
// memory costs nothing), else the system's temporary folder; removed at exit.
inline std::filesystem::path ScratchFolder(const char* purpose) {
    static std::filesystem::path made;
    std::error_code ec;
    std::filesystem::path base;
    if (const char* dir = std::getenv("TOVI_FUZZ_TMP"); dir && *dir)
        base = dir;
    else if (access("/dev/shm", W_OK) == 0)
        base = "/dev/shm";
    else
        base = std::filesystem::temp_directory_path(ec);
    std::string pattern = (base / (std::string("tovi-fuzz-") + purpose + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "fuzz: cannot make a scratch folder under %s\n", base.c_str());
        std::exit(1);
    }
    made = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
    });
    return made;
}

// Empties `folder` and leaves it in place.
inline void EmptyFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        std::filesystem::remove_all(entry.path(), ec);
}

}  // namespace tovi_fuzz
