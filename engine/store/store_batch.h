// Several keys of the player store written together: all of them or none.
//
// A game step that changes more than one key (a run banked on its return to the menu: gold,
// high score and the rating counter) must not be half done by a killed process. SetMany
// commits every entry in one transaction on the store's file; a write that returned true is
// on disk as a whole, and a kill at any moment leaves either every entry or none.
//
// Stop-gap: PlayerStore has no transaction of its own yet, so this opens a second connection
// on the store's file for the transaction and then brings the store's memory copy up to date
// by writing the same values through it (rewriting a committed value changes nothing on disk,
// so a kill during that step still leaves the whole batch). Once PlayerStore offers
//   bool PlayerStore::SetMany(std::span<const StoreEntry> entries);
// this forwards to it.
#pragma once

#include <span>

#include "engine/store/player_store.h"

namespace engine {

// True once every entry is on disk. On false (no store open, a NaN float, the
// file locked or full) it logs why and nothing changed, in memory or on disk. A store in
// memory (":memory:") has no file: its entries are simply written in order.
bool SetMany(PlayerStore& store, std::span<const StoreEntry> entries);

}  // namespace engine
