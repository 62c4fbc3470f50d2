// An assets folder of its own for one test: files are written under a fresh temporary folder
// that becomes the resource root, and the build's own assets come back when it goes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/assets/resources.h"

namespace engine::test {

class TempAssets {
public:
    TempAssets() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovi-assets-XXXXXX").string();
        _root = mkdtemp(pattern.data());
        Resources::SetRoot(_root.string());
    }
    ~TempAssets() {
        Resources::SetRoot(TOVI_DEFAULT_ASSETS_DIR);
        std::filesystem::remove_all(_root);
    }
    TempAssets(const TempAssets&) = delete;
    TempAssets& operator=(const TempAssets&) = delete;

    // Writes `text` as the file of resource path `resourcePath` (".json" is added).
    void Write(const std::string& resourcePath, const std::string& text) const {
        std::filesystem::path file = _root / (resourcePath + ".json");
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
    const std::filesystem::path& Root() const { return _root; }

private:
    std::filesystem::path _root;
};

}  // namespace engine::test
