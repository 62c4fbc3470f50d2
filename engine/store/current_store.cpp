/*
 * Hands out one process-wide store: the installed one when the pointer is set, otherwise a
 * function-local in-memory store opened on first use.
 */
#include "engine/store/current_store.h"

namespace engine::Store {

namespace {
PlayerStore* g_installed = nullptr;

PlayerStore& Fallback() {
    static PlayerStore memory = [] {
        PlayerStore s;
        s.Open(":memory:", nullptr);
        return s;
    }();
    return memory;
}
}  // namespace

PlayerStore& Get() { return g_installed ? *g_installed : Fallback(); }

void Install(PlayerStore* store) { g_installed = store; }

}  // namespace engine::Store
