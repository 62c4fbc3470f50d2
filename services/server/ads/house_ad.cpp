/*
 * Serves one operator-written advertisement, and its optional image, over two GET routes. Each
 * request asks the shared HouseAdSource for the current creative; Current compares file signatures
 * and goes back to ParseHouseAd only when they differ from the last ones seen. ParseHouseAd checks
 * the whole text and loads the image before it returns anything, so a creative is replaced as a
 * unit or not at all. The routes then answer from memory, with 304 when the client already has the
 * matching ETag.
 */
#include "services_server/ads/house_ad.h"

#include "services_server/common/util.h"
#include "services_server/http/log.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace services::server {

namespace {

constexpr size_t kMaxImageBytes = 2 * 1024 * 1024;
constexpr size_t kMaxFileBytes = 16 * 1024;

bool IsColour(const nlohmann::json& v) {
    if (!v.is_string()) return false;
    const std::string& s = v.get_ref<const std::string&>();
    if (s.size() != 7 || s[0] != '#') return false;
    for (size_t i = 1; i < 7; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// The name is joined to the data folder's path, so it may hold no slash and not start with a dot;
// "../x.png" and ".hidden" are both refused.
bool IsFileName(const std::string& name) {
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

std::optional<std::string> ReadFile(const std::string& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes;
    // One byte more than the limit is asked for, to tell a full file from one too large: with a
    // limit of 16384, a file of 16384 bytes passes and one of 16385 is refused. A short read is
    // normal, so gcount decides the size.
    bytes.resize(limit + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.size() > limit) return std::nullopt;
    return bytes;
}

// The text is only compared for equality. The inode number catches a file replaced by another of
// the same size and time; "-" stands for a file that stat cannot find.
std::string Signature(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "-";
    return std::to_string(st.st_size) + "/" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + "/" + std::to_string(st.st_ino);
}

// The header may list several tags or carry a W/ prefix, so the tag is searched for inside it. Its
// quotes are part of the search, which keeps a piece of a longer tag from matching.
bool Matches(const Request& request, const std::string& etag) {
    const std::string* given = request.FindHeader("if-none-match");
    return given && (given->find(etag) != std::string::npos || *given == "*");
}

}  // namespace

std::optional<HouseAd> ParseHouseAd(std::string_view json, const std::string& dataDir, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<HouseAd> {
        *error = why;
        return std::nullopt;
    };
    nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return fail("not a JSON object");
    // Refusing unknown keys reports a misspelt "image", which would otherwise pass unnoticed
    // because that key is optional.
    for (const auto& [key, value] : j.items())
        if (key != "title" && key != "backgroundColor" && key != "textColor" && key != "buttonColor" &&
            key != "image" && key != "durationSeconds")
            return fail("unknown key \"" + key + "\"");
    HouseAd ad;
    auto title = j.find("title");
    if (title == j.end() || !title->is_string() || title->get_ref<const std::string&>().empty() ||
        title->get_ref<const std::string&>().size() > 80)
        return fail("\"title\" must be text of 1 to 80 bytes");
    ad.title = title->get<std::string>();
    for (auto [key, field] : {std::pair{"backgroundColor", &ad.backgroundColor}, std::pair{"textColor", &ad.textColor},
                              std::pair{"buttonColor", &ad.buttonColor}}) {
        auto v = j.find(key);
        if (v == j.end() || !IsColour(*v)) return fail(std::string("\"") + key + "\" must be a colour \"#rrggbb\"");
        *field = v->get<std::string>();
    }
    auto duration = j.find("durationSeconds");
    // Both ends are allowed and fractions count: 1, 2.5 and 60 pass, 0.5 does not.
    if (duration == j.end() || !duration->is_number() || duration->get<double>() < 1 || duration->get<double>() > 60)
        return fail("\"durationSeconds\" must be a number from 1 to 60");
    ad.durationSeconds = duration->get<double>();
    if (auto image = j.find("image"); image != j.end()) {
        if (!image->is_string() || !IsFileName(image->get<std::string>()))
            return fail("\"image\" must be a file name in the data folder (letters, digits, '.', '_', '-')");
        std::string name = image->get<std::string>();
        auto bytes = ReadFile(dataDir + "/" + name, kMaxImageBytes);
        if (!bytes) return fail("cannot read the image '" + name + "' (missing, or over 2 MiB)");
        // The type comes from the leading bytes, not the file's extension, so a JPEG named ad.png
        // is still sent as image/jpeg.
        if (bytes->starts_with("\x89PNG\r\n\x1a\n")) ad.imageType = "image/png";
        else if (bytes->starts_with("\xff\xd8\xff")) ad.imageType = "image/jpeg";
        else return fail("the image '" + name + "' is neither a PNG nor a JPEG");
        ad.imageFile = name;
        ad.imageBytes = std::move(*bytes);
        ad.imageEtag = "\"" + HexDigest(ad.imageBytes) + "\"";
    }
    // The image's tag goes into the digest, so a new picture under the same name changes the
    // creative's ETag as well. Without an image that part is empty.
    ad.etag = "\"" + HexDigest(std::string(json) + ad.imageEtag) + "\"";
    return ad;
}

std::shared_ptr<const HouseAd> HouseAdSource::Current() {
    std::string file = _dataDir + "/house-ad.json";
    std::lock_guard lock(_mutex);
    std::string seen = Signature(file);
    // The image's signature is added so that replacing only the picture also causes a new read.
    if (_current && !_current->imageFile.empty()) seen += "|" + Signature(_dataDir + "/" + _current->imageFile);
    if (seen == _seen) return _current;
    // Recorded before parsing, so a file that fails the checks is logged once and not again at
    // each request until a signature changes.
    _seen = seen;
    if (seen.starts_with("-")) {
        if (_current) Log::Info("house ad: " + file + " removed; no house ad is served");
        _current = nullptr;
        return nullptr;
    }
    std::string error;
    auto text = ReadFile(file, kMaxFileBytes);
    std::optional<HouseAd> ad = text ? ParseHouseAd(*text, _dataDir, &error) : std::nullopt;
    if (!text) error = "cannot read it (or it is over 16 KiB)";
    if (!ad) {
        Log::Error("house ad: " + file + ": " + error + (_current ? "; the previous creative stays" : ""));
        return _current;
    }
    Log::Info("house ad: serving \"" + ad->title + "\" from " + file);
    // A new object is made and the old one left as it was: a request still holding the earlier
    // pointer finishes with a consistent creative.
    _current = std::make_shared<const HouseAd>(std::move(*ad));
    return _current;
}

void RegisterHouseAdRoutes(Router& router, ServerContext& context) {
    // Both handlers hold this pointer, so they share one cached creative, and the source lives as
    // long as either handler does.
    auto source = std::make_shared<HouseAdSource>(context.options.dataDir);
    router.Add("GET", "/v1/ads/rewarded", [source](const Request& request) {
        auto ad = source->Current();
        if (!ad) return Response::Error(404, "no house ad is set").With("Cache-Control", "public, max-age=60");
        Response r;
        if (Matches(request, ad->etag)) {
            r.status = 304;
        } else {
            nlohmann::json body = {{"title", ad->title},
                                   {"backgroundColor", ad->backgroundColor},
                                   {"textColor", ad->textColor},
                                   {"buttonColor", ad->buttonColor},
                                   {"durationSeconds", ad->durationSeconds},
                                   {"image", ad->imageBytes.empty() ? nlohmann::json(nullptr)
                                                                     : nlohmann::json("/v1/ads/rewarded/image")}};
            r.status = 200;
            r.contentType = "application/json";
            r.body = body.dump();
        }
        return r.With("ETag", ad->etag).With("Cache-Control", "public, max-age=300");
    });
    router.Add("GET", "/v1/ads/rewarded/image", [source](const Request& request) {
        auto ad = source->Current();
        if (!ad || ad->imageBytes.empty())
            return Response::Error(404, "the house ad has no image").With("Cache-Control", "public, max-age=60");
        Response r;
        if (Matches(request, ad->imageEtag)) {
            r.status = 304;
        } else {
            r.status = 200;
            r.contentType = ad->imageType;
            r.body = ad->imageBytes;
        }
        // The image may be cached for a day (86400 seconds) and the creative for 300 seconds; the
        // 404 answers last only 60, so a newly set ad shows up soon.
        return r.With("ETag", ad->imageEtag).With("Cache-Control", "public, max-age=86400");
    });
}

}  // namespace services::server
