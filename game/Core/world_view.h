// WorldView: the root of the track. It lays the first two sections, appends one section per
// request in the rhythm S S | S S G M | S S S G M ..., and passes the moving-obstacle markers
// on to the moving obstacles of the last moving-obstacle section it placed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/math/math.h"
#include "engine/scene/component.h"
#include "engine/scene/handle.h"
#include "game/Core/moving_obstacles.h"
#include "game/Core/section_data.h"

namespace engine {
template <class T>
class FieldList;
class Transform;
}  // namespace engine

namespace ToviRunner::Core {

class WorldView : public engine::Component {
public:
    static constexpr float SECTION_LENGTH = 163;
    static constexpr float SECTION_X = -3.3f;
    static constexpr const char* SECTION_START = "SectionStart";

    static void Reflect(engine::FieldList<WorldView>& f);

    void Initialize();
    void SectionEnter(engine::Transform* section, float heroSpeed);
    void StartMoving(engine::Vec3 targetPosition, float heroSpeed);
    void DestroyMoving();

    engine::Transform* LastSection() const { return _lastSection.Get(); }
    int Count() const { return _count; }
    bool KaleStatus() const { return _kaleStatus; }
    MovingObstacles* CurrentMovingObstacles() const { return _movingObstacles.Get(); }

private:
    engine::Transform* Place(const std::string& resource, engine::Vec3 position);
    static const std::string& RandomOf(const Data::Section& section);

    std::shared_ptr<const Data::SectionsData> _sectionsData;
    Data::Section _sectionTribun;
    Data::Section _sectionKale;
    Data::Section _sectionMoving;
    int _count = 0;
    bool _kaleStatus = false;
    engine::Handle<MovingObstacles> _movingObstacles;
    engine::Handle<engine::Transform> _lastSection;
    engine::Vec3 _lastPosition{};
};

}  // namespace ToviRunner::Core
