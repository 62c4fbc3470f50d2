// Renderer: draws one frame into the current drawing surface.
//
//   renderer->Begin(width, height);    // drawable pixels; clears to the sky
//   renderer->DrawScene(scene);        // the 3D world from the scene's camera
//   renderer->DrawUi(quads, count);    // the UI pass on top (the UI toolkit's draw list)
//   renderer->End();
//
// The GL 3.3 core backend needs the window's context current on this thread while it is
// made, used and destroyed. Headless runs make no renderer: nothing here is needed to run
// the game, and everything that is not GL (meshes, the frame's draw list, culling, the
// bend) lives in plain code beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/math.h"
#include "engine/render/png_io.h"

namespace engine {

class Scene;

// One screen-aligned rectangle of the UI pass, in drawable pixels from the bottom-left,
// its texture sampled from uvMin to uvMax (v up) and multiplied by `color`.
struct UiQuad {
    Vec2 min, max;
    Vec2 uvMin{0, 0}, uvMax{1, 1};
    Color color{1, 1, 1, 1};
    uint32_t texture = 0;  // from CreateTexture; 0 is plain white
};

class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void Begin(int width, int height) = 0;
    virtual void DrawScene(Scene& scene) = 0;
    // Quads are drawn in order, alpha blended, without depth.
    virtual void DrawUi(const UiQuad* quads, size_t count) = 0;
    virtual void End() = 0;

    // RGBA textures for the UI pass (glyph atlases, sprites); rows top first.
    virtual uint32_t CreateTexture(int width, int height, const uint8_t* rgba) = 0;
    virtual void UpdateTexture(uint32_t texture, int width, int height, const uint8_t* rgba) = 0;
    virtual void DestroyTexture(uint32_t texture) = 0;

    // The last drawn frame, rows top first.
    virtual bool ReadPixels(RgbaPixels& out) = 0;
};

// Needs a current GL 3.3 core context; nullptr with a message when shaders do not build.
std::unique_ptr<Renderer> CreateGlRenderer(std::string& error);

}  // namespace engine
