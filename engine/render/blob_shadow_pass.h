// BlobShadowPass: the GL half of blob shadows (blob_shadows.h). Needs the window's GL 3.3
// context current while made, used and destroyed; the GL backend owns one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/math.h"
#include "engine/render/blob_shadows.h"

namespace engine {

class Scene;
struct FrameView;

class BlobShadowPass {
public:
    BlobShadowPass() = default;
    ~BlobShadowPass();
    BlobShadowPass(const BlobShadowPass&) = delete;
    BlobShadowPass& operator=(const BlobShadowPass&) = delete;

    bool Init(std::string& error);
    // After the opaque pass of `frame`: every shadow of the scene in one draw call, with the
    // world faded into the fog from `fogStart` to `fogEnd` metres. Leaves blending and depth
    // writes as the opaque pass wants them (off, on).
    void Draw(Scene& scene, const FrameView& frame, float fogStart, float fogEnd);
    size_t LastCount() const { return _vertices.size() / 6; }

private:
    uint32_t _program = 0, _vao = 0, _vbo = 0;
    int _uViewProjection = -1;
    size_t _capacity = 0;  // vertices the buffer holds
    std::vector<ShadowVertex> _vertices;
};

}  // namespace engine
