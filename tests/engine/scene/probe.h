// A component that writes every lifecycle step it receives into a shared journal, so a test
// can compare the order of steps across objects with one list. Declare the journal before
// the scene: the scene's teardown still writes OnDisable/OnDestroy into it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/scene/component.h"

namespace engine::test {

using Journal = std::vector<std::string>;

class Probe : public Component {
public:
    Probe(Journal* journal, std::string name) : _journal(journal), _name(std::move(name)) {}

    // Optional hooks, run after the step is written down.
    std::function<void(Probe&)> onAwake, onEnable, onStart, onUpdate, onDisable, onDestroy;

    void OnCreate() override { Note("OnCreate", onAwake); }
    void OnEnable() override { Note("OnEnable", onEnable); }
    void Start() override { Note("Start", onStart); }
    void FixedUpdate() override { Note("FixedUpdate", nullptr); }
    void Update() override { Note("Update", onUpdate); }
    void LateUpdate() override { Note("LateUpdate", nullptr); }
    void OnDisable() override { Note("OnDisable", onDisable); }
    void OnDestroy() override { Note("OnDestroy", onDestroy); }

private:
    void Note(const char* step, const std::function<void(Probe&)>& hook) {
        _journal->push_back(_name + "." + step);
        if (hook) hook(*this);
    }

    Journal* _journal;
    std::string _name;
};

// Takes the entries written so far, leaving the journal empty.
inline Journal Take(Journal& journal) {
    Journal out;
    out.swap(journal);
    return out;
}

}  // namespace engine::test
