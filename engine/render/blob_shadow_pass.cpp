/*
 * Draws a scene's blob shadows as one batch of alpha-blended triangles. Init links the program and
 * records the vertex layout in a vertex array, and has to succeed before Draw shows anything. Each
 * Draw has BlobShadows::Build refill the shared vertex list, uploads that list to a stream buffer
 * that only ever grows, and draws it over the depth the opaque pass left. An early return in Draw
 * leaves the GL state untouched.
 */
#include "engine/render/blob_shadow_pass.h"

#include <epoxy/gl.h>

#include <cstddef>

#include "engine/render/gl_program.h"
#include "engine/render/render_world.h"
#include "engine/scene/scene.h"

namespace engine {

namespace {

// Corners arrive bent (BuildBlobShadows): the vertex stage only projects them.
constexpr const char* SHADOW_VS = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aCorner;
layout(location = 2) in float aAlpha;
uniform mat4 uViewProjection;
out vec2 vCorner;
out float vAlpha;
void main() {
    vCorner = aCorner;
    vAlpha = aAlpha;
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

// Dark in the middle, soft to nothing at the rim.
constexpr const char* SHADOW_FS = R"(#version 330 core
in vec2 vCorner;
in float vAlpha;
out vec4 fragColor;
void main() {
    float r = length(vCorner);
    float a = vAlpha * (1.0 - smoothstep(0.35, 1.0, r));
    fragColor = vec4(0.0, 0.0, 0.02, a);
}
)";

}  // namespace

// The names start at 0 and Init can stop before making all of them, so each is deleted only if it
// exists.
BlobShadowPass::~BlobShadowPass() {
    if (_vao) glDeleteVertexArrays(1, &_vao);
    if (_vbo) glDeleteBuffers(1, &_vbo);
    if (_program) glDeleteProgram(_program);
}

bool BlobShadowPass::Init(std::string& error) {
    _program = LinkProgram(SHADOW_VS, SHADOW_FS, error);
    if (!_program) {
        error = "the shadow shader: " + error;
        return false;
    }
    _uViewProjection = glGetUniformLocation(_program, "uViewProjection");
    glGenVertexArrays(1, &_vao);
    glGenBuffers(1, &_vbo);
    glBindVertexArray(_vao);
    // glVertexAttribPointer records whichever buffer is bound to GL_ARRAY_BUFFER, so this bind
    // must come before the three pointer calls.
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    const GLsizei stride = sizeof(ShadowVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ShadowVertex, position)));
    glEnableVertexAttribArray(1);
    // Two floats are read from the offset of `u`, which relies on `v` following it directly in
    // ShadowVertex.
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ShadowVertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ShadowVertex, alpha)));
    glBindVertexArray(0);
    // Room for 64 shadows (384 vertices), so smaller scenes never reallocate the list.
    _vertices.reserve(64 * 6);
    return true;
}

void BlobShadowPass::Draw(Scene& scene, const FrameView& frame, float fogStart, float fogEnd) {
    // Cleared before any early return, so LastCount gives 0 for a frame that draws nothing.
    _vertices.clear();
    if (!_program || !BlobShadows::Enabled()) return;
    BlobShadows* shadows = scene.FindSystem<BlobShadows>();
    if (!shadows) return;
    shadows->Build(frame, fogStart, fogEnd, _vertices);
    if (_vertices.empty()) return;

    glUseProgram(_program);
    const Mat4 viewProjection = frame.projection * frame.view;
    glUniformMatrix4fv(_uViewProjection, 1, GL_FALSE, &viewProjection.m[0][0]);
    glBindVertexArray(_vao);
    // A vertex array does not remember the GL_ARRAY_BUFFER binding, and the uploads below go to
    // whatever is bound there.
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    const size_t bytes = _vertices.size() * sizeof(ShadowVertex);
    // Both sides count vertices, not bytes. With the list reserved at 384, a first frame of 12
    // vertices makes a buffer for at least 384, so the next reallocation waits until a frame needs
    // more.
    if (_vertices.size() > _capacity) {
        // Grows to what the busiest frame needed; later frames only overwrite it.
        _capacity = _vertices.capacity();
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_capacity * sizeof(ShadowVertex)), nullptr,
                     GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), _vertices.data());

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    // Build's corner order winds the triangles against the surface normal, so culling could drop
    // them when seen from above.
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Colour blends by the shadow's alpha, while zero and one in the alpha half keep the target's
    // own alpha as it was.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1, -2);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(_vertices.size()));
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_BLEND);
    // Depth writes must come back on, since a masked depth buffer ignores glClear as well as
    // draws.
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glBindVertexArray(0);
}

}  // namespace engine
