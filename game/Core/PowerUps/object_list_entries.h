// Typed reads of the untyped scene-reference lists that views hand to models and models to
// behaviours. A missing entry, or one of another type, reads as empty.
#pragma once

#include <any>
#include <cstddef>

#include "game/Core/state_type.h"

namespace ToviRunner::Core::ListEntries {

template <class T>
T Value(const ObjectList& list, int index, T fallback = T{}) {
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return fallback;
    if (const T* p = std::any_cast<T>(&list[static_cast<size_t>(index)])) return *p;
    return fallback;
}

}  // namespace ToviRunner::Core::ListEntries
