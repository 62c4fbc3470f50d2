/*
 * Writes the bend's origin, amount and falloff to the shader globals. Start must resolve the three
 * property ids before LateUpdate uses them, since they begin at -1. LateUpdate then rewrites all
 * three values, so a changed field or a moved target needs no separate notification. OnQuitting
 * writes zeros through the same ids.
 */
#include "game/Effects/world_bend.h"

#include "engine/assets/field_codec.h"
#include "engine/core/application_events.h"
#include "engine/core/log.h"
#include "engine/render/shader_globals.h"
#include "engine/render/world_bend.h"

void WorldBend::Reflect(engine::FieldList<WorldBend>& f) {
    f.Field("_target", &WorldBend::_target);
    f.Field("_bendAmount", &WorldBend::_bendAmount);
    f.Field("_bendFalloff", &WorldBend::_bendFalloff);
}

void WorldBend::Start() {
    using engine::Shader;
    _bendOriginId = Shader::PropertyToID(engine::BEND_ORIGIN);
    _bendAmountId = Shader::PropertyToID(engine::BEND_AMOUNT);
    _bendFalloffId = Shader::PropertyToID(engine::BEND_FALLOFF);
    if (!_target) engine::Log::Error("WorldBend: no _target; the bend stays centred on the world origin");
    // Paired with the Remove in OnDestroy: the event outlives this component and would otherwise
    // call into a destroyed object.
    engine::Application::Quitting.Add<&WorldBend::OnQuitting>(this);
}

void WorldBend::LateUpdate() {
    using engine::Shader;
    // A missing target bends around the world origin rather than leaving stale values.
    engine::Vec3 origin = _target ? _target->Position() : engine::Vec3{};
    Shader::SetGlobalVector(_bendOriginId, {origin.x, origin.y, origin.z, 0});
    Shader::SetGlobalVector(_bendAmountId, {_bendAmount.x, _bendAmount.y, _bendAmount.z, 0});
    Shader::SetGlobalFloat(_bendFalloffId, _bendFalloff);
}

void WorldBend::OnDestroy() { engine::Application::Quitting.Remove<&WorldBend::OnQuitting>(this); }

void WorldBend::OnQuitting() {
    using engine::Shader;
    Shader::SetGlobalVector(_bendOriginId, {});
    Shader::SetGlobalVector(_bendAmountId, {});
    Shader::SetGlobalFloat(_bendFalloffId, 0);
}
