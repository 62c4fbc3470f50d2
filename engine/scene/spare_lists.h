// Storage of lists whose owner went, kept for the next owner of the same kind. Scene objects
// and transforms are made and deleted all through a run (the track is laid ahead and removed
// behind); their lists take a spare's storage instead of allocating anew, so a steady run
// allocates none once the spares have grown to the run's peak.
#pragma once

#include <string>
#include <vector>

namespace engine::detail {

template <class T>
class SpareLists {
public:
    // Keeps `list`'s storage (emptied) for a later Take; leaves `list` without storage.
    static void Give(std::vector<T>& list) {
        if (list.capacity() == 0) return;
        list.clear();
        Spares().push_back(std::move(list));
        list = std::vector<T>();
    }
    // Gives an empty `list` with no storage a spare's, if there is one.
    static void Take(std::vector<T>& list) {
        std::vector<std::vector<T>>& spares = Spares();
        if (list.capacity() != 0 || spares.empty()) return;
        list.swap(spares.back());
        spares.pop_back();
    }

    // Before adding to a full `list`: moves it into a spare with room for one more, if there
    // is one, and keeps its old storage in its place.
    static void MakeRoom(std::vector<T>& list) {
        if (list.size() < list.capacity()) return;
        std::vector<std::vector<T>>& spares = Spares();
        for (std::vector<T>& spare : spares) {
            if (spare.capacity() <= list.size()) continue;
            for (T& item : list) spare.push_back(std::move(item));
            list.swap(spare);
            spare.clear();
            return;
        }
    }

private:
    // Never deleted: objects of a static scene may go after the program's statics.
    static std::vector<std::vector<T>>& Spares() {
        static auto* spares = new std::vector<std::vector<T>>();
        return *spares;
    }
};

// The same for names longer than a string holds in place.
class SpareStrings {
public:
    static void Give(std::string& text) {
        if (text.capacity() <= SHORT) return;
        text.clear();
        Spares().push_back(std::move(text));
        text = std::string();
    }
    // Before `text` takes a value of `size` characters: a spare's storage if it would grow.
    static void Fit(std::string& text, size_t size) {
        if (size <= text.capacity()) return;
        std::vector<std::string>& spares = Spares();
        for (size_t i = spares.size(); i-- > 0;) {
            if (spares[i].capacity() < size) continue;
            text.swap(spares[i]);
            if (spares[i].capacity() > SHORT) {
                spares[i].clear();
            } else {
                spares[i] = std::move(spares.back());
                spares.pop_back();
            }
            return;
        }
    }

private:
    // The inline capacity of an empty string (not a constant expression for every compiler).
    static inline const size_t SHORT = std::string().capacity();
    static std::vector<std::string>& Spares() {
        static auto* spares = new std::vector<std::string>();
        return *spares;
    }
};

}  // namespace engine::detail
