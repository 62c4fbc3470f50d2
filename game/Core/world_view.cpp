/*
 * Lays the track one section at a time, each a fixed length beyond the last. Initialize places two
 * stand sections, and each later SectionEnter adds one more, with a counter and a flag choosing
 * its kind. The latest moving-obstacle section is remembered so that StartMoving and DestroyMoving
 * can reach its obstacles.
 */
#include "game/Core/world_view.h"

#include "engine/assets/field_codec.h"
#include "engine/assets/resources.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"
#include "engine/store/current_store.h"
#include "game/Core/moving_obstacles.h"

namespace ToviRunner::Core {

void WorldView::Reflect(engine::FieldList<WorldView>& f) { f.Field("_sectionsData", &WorldView::_sectionsData); }

const std::string& WorldView::RandomOf(const Data::Section& section) {
    // The list must not be empty, since there would be no index to pick; the asset reader ensures
    // that.
    const int n = static_cast<int>(section.SectionObject.size());
    return section.SectionObject[static_cast<size_t>(engine::Random::Range(0, n))];
}

engine::Transform* WorldView::Place(const std::string& resource, engine::Vec3 position) {
    engine::SceneObject* section = engine::Resources::Instantiate(GetScene(), resource, &GetTransform());
    if (!section) return nullptr;
    engine::Transform& t = section->GetTransform();
    // Set after parenting, so position and rotation replace whatever the template came with.
    t.SetPosition(position);
    t.SetRotation(engine::Quat{});
    return &t;
}

void WorldView::Initialize() {
    // The asset reader guarantees two stand sections and one of each other kind.
    if (!_sectionsData) {
        engine::Log::Error("WorldView: no sections data on the world template");
        return;
    }
    _sectionTribun = _sectionsData->Sections[Data::SectionsData::STAND];
    _sectionKale = _sectionsData->Sections[Data::SectionsData::GOAL];
    _sectionMoving = _sectionsData->Sections[Data::SectionsData::MOVING];
    // Read now, not when a section first comes round in the middle of a run.
    for (const Data::Section& kind : _sectionsData->Sections)
        for (const std::string& resource : kind.SectionObject) engine::Resources::PreloadTemplate(resource);

    engine::PlayerStore& store = engine::Store::Get();
    if (!store.HasKey(SECTION_START)) store.SetInt(SECTION_START, 0);
    const engine::Vec3 origin{SECTION_X, 0, 0};
    engine::Transform* first;
    std::string second;
    // The stored flag is 0 only until the first run, which gets stand templates 0 and 1 in order;
    // later runs draw both at random and may draw the same one twice.
    if (store.GetInt(SECTION_START) != 0) {
        first = Place(RandomOf(_sectionTribun), origin);
        second = RandomOf(_sectionTribun);
    } else {
        store.SetInt(SECTION_START, 1);
        first = Place(_sectionTribun.SectionObject[0], origin);
        second = _sectionTribun.SectionObject[1];
    }
    engine::Vec3 firstPosition = first ? first->Position() : origin;
    _lastPosition = firstPosition + engine::Vec3{0, 0, SECTION_LENGTH};
    _lastSection = Place(second, _lastPosition);
    // Both opening stands count towards the four that come before the first goal section.
    _count = 2;
    _kaleStatus = false;
}

void WorldView::SectionEnter(engine::Transform* /*section*/, float /*heroSpeed*/) {
    if (!_sectionsData) return;
    // Kept apart from the section itself, which may already be gone.
    const engine::Vec3 p = (_lastSection ? _lastSection->Position() : _lastPosition) +
                           engine::Vec3{0, 0, SECTION_LENGTH};
    // Stored before placing, so a template that fails to load leaves a gap of one length and the
    // next section still lands in the right place.
    _lastPosition = p;
    // From a count of 2, two more stands bring it to 4 and the next call places a goal. The call
    // after that places a moving section and counts 1, three stands bring it back to 4, and so the
    // cycle repeats every five sections: goal, moving, stand, stand, stand.
    if (_count == 4) {
        _lastSection = Place(RandomOf(_sectionKale), p);
        _kaleStatus = true;
        _count = 0;
        return;
    }
    if (_kaleStatus) {
        _kaleStatus = false;
        engine::Transform* placed = Place(RandomOf(_sectionMoving), p);
        _lastSection = placed;
        // Replaces the previous moving section's obstacles, or clears them if the template failed
        // to load or has no such component; the two calls below then do nothing.
        _movingObstacles = placed ? placed->GetSceneObject().GetComponent<MovingObstacles>() : nullptr;
    } else {
        _lastSection = Place(RandomOf(_sectionTribun), p);
    }
    ++_count;
}

void WorldView::StartMoving(engine::Vec3 targetPosition, float heroSpeed) {
    if (MovingObstacles* m = _movingObstacles.Get()) m->StartMove(targetPosition, heroSpeed);
}

void WorldView::DestroyMoving() {
    if (MovingObstacles* m = _movingObstacles.Get()) m->DestroyMoving();
}

}  // namespace ToviRunner::Core
