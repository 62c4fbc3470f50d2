/*
 * Fills the type registry with the names by which authored JSON picks a C++ type: components by
 * name alone, data assets by name plus the function that reads them. Resources looks data types up
 * here on each uncached load, so this must run before the first asset is loaded.
 */
#include "engine/assets/field_codec.h"
#include "engine/assets/project_settings.h"
#include "engine/animation/animator.h"
#include "engine/assets/type_registry.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/synth.h"
#include "engine/camera/camera_rig.h"
#include "engine/render/mesh_renderer.h"
#include "engine/physics/physics_types.h"
#include "engine/ui/focus.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/sprites.h"
#include "engine/ui/widgets.h"

namespace engine {

void RegisterEngineTypes() {
    TypeRegistry::RegisterData<ProjectSettings>("ProjectSettings", &ProjectSettings::Read);
    TypeRegistry::RegisterComponent<Canvas>("Canvas");
    TypeRegistry::RegisterComponent<Text>("Text");
    TypeRegistry::RegisterComponent<Image>("Image");
    TypeRegistry::RegisterComponent<RawImage>("RawImage");
    TypeRegistry::RegisterComponent<Button>("Button");
    TypeRegistry::RegisterComponent<FocusPanel>("FocusPanel");
    TypeRegistry::RegisterComponent<RectTransform>("RectTransform");
    TypeRegistry::RegisterData<SpriteCatalogue>("SpriteCatalogue", &SpriteCatalogue::Read);
    TypeRegistry::RegisterComponent<AudioSource>("AudioSource");
    // Clips are synthesized from authored recipes when first loaded.
    TypeRegistry::RegisterData<AudioClip>("SynthClip", &DeferredClipFromRecipe);
    // Shares its C++ type and reader with SynthClip, so a request for an AudioClip accepts a
    // document with either name.
    TypeRegistry::RegisterData<AudioClip>("SynthLoop", &DeferredClipFromRecipe);
    RegisterAnimationTypes();
    RegisterCameraTypes();
    RegisterRenderTypes();
    RegisterPhysicsTypes();
}

}  // namespace engine
