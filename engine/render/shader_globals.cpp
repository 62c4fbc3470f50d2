/*
 * Keeps the global values in one process-wide list, where an identifier is simply an index.
 * Entries are therefore never removed or reordered.
 */
#include "engine/render/shader_globals.h"

#include <string>
#include <vector>

namespace engine {

namespace {
struct Global {
    std::string name;
    Vec4 value;
};
std::vector<Global>& Globals() {
    static std::vector<Global> globals;
    return globals;
}
}  // namespace

int Shader::PropertyToID(std::string_view name) {
    auto& globals = Globals();
    // A linear search by name: the first new name gets 0, the next 1, and a repeated name gets its
    // old index.
    for (size_t i = 0; i < globals.size(); ++i)
        if (globals[i].name == name) return static_cast<int>(i);
    globals.push_back({std::string(name), {}});
    return static_cast<int>(globals.size() - 1);
}

void Shader::SetGlobalVector(int id, Vec4 value) {
    auto& globals = Globals();
    if (id < 0 || static_cast<size_t>(id) >= globals.size()) return;  // not from PropertyToID
    globals[static_cast<size_t>(id)].value = value;
}

Vec4 Shader::GetGlobalVector(int id) {
    const auto& globals = Globals();
    if (id < 0 || static_cast<size_t>(id) >= globals.size()) return {};
    return globals[static_cast<size_t>(id)].value;
}

void Shader::ClearGlobals() {
    // Zeroes values only; dropping entries would leave identifiers held by callers pointing at
    // other names.
    for (Global& g : Globals()) g.value = {};
}

}  // namespace engine
