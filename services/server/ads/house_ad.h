// The house ad: the rewarded creative the game's house-ad provider shows, set by the
// operator in house-ad.json in the data folder (and an image beside it):
//   {"title": "Run further!", "backgroundColor": "#10243a", "textColor": "#eef3f8",
//    "buttonColor": "#ffd166", "image": "house-ad.png", "durationSeconds": 5}
// "image" is optional (a PNG or JPEG file name in the data folder, at most 2 MiB).
//   GET /v1/ads/rewarded        the creative as JSON, or 404 when none is set
//   GET /v1/ads/rewarded/image  its image
// Both carry an ETag and Cache-Control and answer 304 to a matching If-None-Match. The file
// is read again when it changes; a file that does not pass the checks is logged and the
// creative read before it stays.
#pragma once

#include "services_server/app.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace services::server {

struct HouseAd {
    std::string title;
    std::string backgroundColor, textColor, buttonColor;  // "#rrggbb"
    double durationSeconds = 5;
    std::string imageFile;          // its name in the data folder; empty: no image
    std::string imageBytes;
    std::string imageType;          // "image/png" or "image/jpeg"
    std::string etag, imageEtag;    // quoted
};

// Reads and checks a creative's JSON text; nothing with a message when it is not one.
std::optional<HouseAd> ParseHouseAd(std::string_view json, const std::string& dataDir, std::string* error);

class HouseAdSource {
public:
    explicit HouseAdSource(std::string dataDir) : _dataDir(std::move(dataDir)) {}
    // The creative now, the file read again when its size or time changed.
    std::shared_ptr<const HouseAd> Current();

private:
    std::string _dataDir;
    std::mutex _mutex;
    std::shared_ptr<const HouseAd> _current;
    std::string _seen;  // size and times of the files when last read
};

void RegisterHouseAdRoutes(Router& router, ServerContext& context);

}  // namespace services::server
