/*
 * Turns resource paths into parsed JSON and typed data assets, and holds the storage behind the
 * type registry. A typed load goes through LoadData, which tries the data cache, then
 * LoadDocument, then the reader registered for the document's "type". Both caches are keyed by
 * resource path and keep successes only, so a missing file is looked for again on the next
 * request. The field codec helpers at the end check authored values before they reach a component
 * field.
 */
#include "engine/assets/resources.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/assets/field_codec.h"
#include "engine/core/log.h"

namespace engine {

namespace {
std::string& RootStorage() {
    static std::string root = TOVI_DEFAULT_ASSETS_DIR;
    return root;
}
// The transparent comparator lets a string_view be looked up without building a string.
std::map<std::string, std::shared_ptr<const Json>, std::less<>>& Documents() {
    static std::map<std::string, std::shared_ptr<const Json>, std::less<>> cache;
    return cache;
}
// The value's type is erased, so the tag is what makes the cast back in Resources::Load valid.
struct CachedData {
    const void* typeTag;
    std::shared_ptr<const void> value;
};
std::map<std::string, CachedData, std::less<>>& DataCache() {
    static std::map<std::string, CachedData, std::less<>> cache;
    return cache;
}
}  // namespace

void Resources::SetRoot(std::string assetsDir) {
    RootStorage() = std::move(assetsDir);
    // Cache keys do not include the root, so entries from the old folder would otherwise answer
    // for the new one. Assets already handed out live on through their shared pointers.
    ClearCache();
}

const std::string& Resources::Root() { return RootStorage(); }

bool Resources::IsValidPath(std::string_view path) {
    if (path.empty() || path.size() > 512 || path.front() == '/' || path.back() == '/') return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // An empty part means a doubled slash, as in "A//B". Only whole parts of "." or ".." are
        // refused, so "A/../B" fails while "A/..b" passes.
        if (part.empty() || part == "." || part == "..") return false;
        for (char ch : part) {
            bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                      ch == '_' || ch == '-' || ch == '.' || ch == ' ';
            if (!ok) return false;
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

std::string Resources::FilePath(std::string_view resourcePath) {
    return Root() + "/" + std::string(resourcePath) + ".json";
}

std::shared_ptr<const Json> Resources::LoadDocument(std::string_view resourcePath, std::string* error) {
    auto& cache = Documents();
    // A hit skips the path check, since only paths that passed it are ever stored.
    if (auto it = cache.find(resourcePath); it != cache.end()) return it->second;
    std::string path(resourcePath);
    auto fail = [&](const std::string& m) -> std::shared_ptr<const Json> {
        if (error) *error = m;
        return nullptr;
    };
    if (!IsValidPath(path)) return fail("bad resource path '" + path + "'");
    std::ifstream in(FilePath(path), std::ios::binary);
    if (!in) return fail("resource '" + path + "' not found (" + FilePath(path) + ")");
    std::stringstream text;
    text << in.rdbuf();
    Json doc = Json::parse(text.str(), nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
    if (doc.is_discarded()) {
        // Parse again with exceptions only to get the position of the fault. A number too
        // large for a double is reported as out_of_range, not as a parse_error.
        try {
            Json again = Json::parse(text.str(), nullptr, true, true);
            (void)again;
        } catch (const Json::exception& e) {
            return fail("resource '" + path + "' is not valid JSON: " + e.what());
        }
        return fail("resource '" + path + "' is not valid JSON");
    }
    auto shared = std::make_shared<const Json>(std::move(doc));
    cache.emplace(path, shared);
    return shared;
}

std::shared_ptr<const void> Resources::LoadData(const void* typeTag, std::string_view resourcePath,
                                                std::string* error) {
    auto& cache = DataCache();
    if (auto it = cache.find(resourcePath); it != cache.end()) {
        // A path holds one value of one type, so asking for it as another type fails without
        // reading the file again.
        if (it->second.typeTag == typeTag) return it->second.value;
        ReportError("resource '" + std::string(resourcePath) + "' is not of the type asked for", error);
        return nullptr;
    }
    std::string message;
    auto doc = LoadDocument(resourcePath, &message);
    if (!doc) {
        ReportError(message, error);
        return nullptr;
    }
    const DataType* type = nullptr;
    // The const lookup by key requires the key to exist, hence the checks before it.
    if (doc->is_object() && doc->contains("type") && (*doc)["type"].is_string())
        type = TypeRegistry::FindData((*doc)["type"].get<std::string>());
    if (!type || type->typeTag != typeTag) {
        ReportError("resource '" + std::string(resourcePath) + "' is not of the type asked for (its \"type\" is " +
                        (doc->is_object() && doc->contains("type") ? (*doc)["type"].dump() : std::string("missing")) + ")",
                    error);
        return nullptr;
    }
    // If the reader refuses the document, its parsed form stays cached, so an edited file is seen
    // only after Forget or ClearCache.
    auto value = type->read(*doc, &message);
    if (!value) {
        ReportError("resource '" + std::string(resourcePath) + "': " + message, error);
        return nullptr;
    }
    cache.emplace(std::string(resourcePath), CachedData{typeTag, value});
    return value;
}

void Resources::ClearCache() {
    Documents().clear();
    DataCache().clear();
}

void Resources::Forget(std::string_view resourcePath) {
    if (auto it = Documents().find(resourcePath); it != Documents().end()) Documents().erase(it);
    if (auto it = DataCache().find(resourcePath); it != DataCache().end()) DataCache().erase(it);
}

void Resources::ReportError(const std::string& message, std::string* error) {
    Log::Error(message);
    if (error) *error = message;
}

// Field codec helpers.

bool FitsInFloat(const Json& v) {
    // The shortest text of FLT_MAX reads as a double just above it, which still rounds to
    // FLT_MAX; only from FLT_MAX + half a step up does a double round to infinity.
    constexpr double FLOAT_OVERFLOW = 0x1.ffffffp+127;
    // The bound is exactly halfway between FLT_MAX and the next step, and that tie rounds to
    // infinity, so the comparison is strict. 3.4028235e38 passes and 3.5e38 does not.
    return std::fabs(v.get<double>()) < FLOAT_OVERFLOW;
}

// Writes consecutive floats starting at `out`, so callers pass the first member of a vector or
// colour. Entries the list omits stay untouched, which is why the Color codec sets alpha to 1
// beforehand. On failure the earlier entries are already written.
bool LoadFloats(const Json& v, float* out, size_t minCount, size_t maxCount, LoadContext& ctx) {
    if (!v.is_array() || v.size() < minCount || v.size() > maxCount)
        return ctx.Fail("expected a list of " + std::to_string(minCount) +
                        (maxCount != minCount ? " to " + std::to_string(maxCount) : std::string()) + " numbers");
    for (size_t i = 0; i < v.size(); ++i) {
        if (!v[i].is_number()) return ctx.Fail("expected numbers, got " + v[i].dump());
        if (!FitsInFloat(v[i])) return ctx.Fail(v[i].dump() + " does not fit in a float");
        out[i] = v[i].get<float>();
    }
    return true;
}

bool FieldCodec<LayerMask>::Load(const Json& v, LayerMask& out, LoadContext& ctx) {
    if (v.is_number_integer()) {
        // The parser stores non-negative integers as unsigned, so a negative mask fails here.
        // 4294967295 is the largest accepted.
        if (!(v.is_number_unsigned() && v.get<uint64_t>() <= UINT32_MAX))
            return ctx.Fail("a layer mask of " + v.dump() + " is not 32 bits");
        out.value = static_cast<uint32_t>(v.get<uint64_t>());
        return true;
    }
    if (!v.is_array()) return ctx.Fail("expected a list of layer names");
    out.value = 0;
    for (const Json& name : v) {
        // Names resolve against the settings in use at this moment, so project settings must be in
        // place before masks are loaded. With the defaults, ["Water", "UI"] sets bits 4 and 5,
        // giving 0x30; an empty list gives 0.
        int layer = name.is_string() ? ProjectSettings::Current().NameToLayer(name.get<std::string>()) : -1;
        if (layer < 0) return ctx.Fail("unknown layer " + name.dump());
        out.value |= 1u << layer;
    }
    return true;
}

bool SplitReference(std::string_view text, std::string_view& path, int& index) {
    size_t hash = text.find('#');
    path = text.substr(0, hash);
    index = 0;
    if (hash == std::string_view::npos) return true;
    std::string_view digits = text.substr(hash + 1);
    // Four digits at most keeps the index within 9999, so the sum below cannot overflow.
    // "Hero/Graphic#12" gives the path "Hero/Graphic" and an index that goes 1, then 12.
    if (digits.empty() || digits.size() > 4) return false;
    for (char ch : digits) {
        if (ch < '0' || ch > '9') return false;
        index = index * 10 + (ch - '0');
    }
    return true;
}

// Type registry storage.

std::vector<std::unique_ptr<ComponentType>>& TypeRegistry::Components() {
    // Each entry is allocated separately, so pointers returned by FindComponent stay valid when
    // the vector grows.
    static std::vector<std::unique_ptr<ComponentType>> types;
    return types;
}

std::vector<std::unique_ptr<DataType>>& TypeRegistry::Datas() {
    static std::vector<std::unique_ptr<DataType>> types;
    return types;
}

const ComponentType* TypeRegistry::FindComponent(std::string_view name) {
    for (const auto& t : Components())
        if (t->name == name) return t.get();
    return nullptr;
}

const DataType* TypeRegistry::FindData(std::string_view name) {
    // The scan follows registration order, so if a name were stored twice the earlier entry would
    // win.
    for (const auto& t : Datas())
        if (t->name == name) return t.get();
    return nullptr;
}

}  // namespace engine
