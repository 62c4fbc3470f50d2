/*
 * Keeps a flat list of owner, name and writer, and builds the dump by calling the writers in
 * registration order. An owner must unregister before the state its writer reads is destroyed.
 */
#include "engine/debug/inspector.h"

#include <algorithm>

namespace engine::Inspector {

namespace {
struct Entry {
    const void* owner;
    std::string name;
    Writer writer;
};
std::vector<Entry>& Entries() {
    static std::vector<Entry> entries;
    return entries;
}
}  // namespace

void Register(const void* owner, std::string name, Writer writer) {
    Entries().push_back({owner, std::move(name), std::move(writer)});
}

void Unregister(const void* owner) {
    auto& e = Entries();
    e.erase(std::remove_if(e.begin(), e.end(), [owner](const Entry& x) { return x.owner == owner; }), e.end());
}

nlohmann::ordered_json DumpAll() {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const Entry& e : Entries()) {
        nlohmann::ordered_json state = nlohmann::ordered_json::object();
        // The writer must not register or unregister, since that would invalidate this loop.
        e.writer(state);
        // Assigning by name lets a later entry overwrite an earlier one.
        out[e.name] = std::move(state);
    }
    return out;
}

}  // namespace engine::Inspector
