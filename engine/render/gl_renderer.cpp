// The GL 3.3 core backend of Renderer.
//
// Sections: shader sources | uniforms and matrices | GlRenderer (meshes, sky, scene, UI, read-back).
// Each primitive mesh is uploaded once and shared by every renderer that names it; boxes and
// planes are drawn from shared grids split only as finely as each side's stretch down the
// bend axis needs, and the sky is drawn last so it shades only the uncovered pixels. The frame
// path only sets uniforms and issues draws: the draw list and the UI vertices live in
// vectors that keep their storage between frames.
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/assets/resources.h"
#include "engine/render/blob_shadow_pass.h"
#include "engine/render/gl_program.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_world.h"
#include "engine/render/renderer.h"
#include "engine/render/shader_globals.h"
#include "engine/render/sky_grid.h"
#include "engine/scene/scene.h"

namespace engine {

namespace {

// ---- shader sources ------------------------------------------------------------------

// The bend lines are those of BendPoint (world_bend.cpp).
// Light and fog are worked out per vertex: faces are flat or finely split along their long
// sides, so the result matches per-pixel shading while the software rasteriser, where the
// pixels cost most, only interpolates a colour.
constexpr const char* MESH_VS = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProjection;
uniform vec3 _BendOrigin;
uniform vec3 _BendAmount;
uniform float _BendFalloff;
uniform vec3 uBendAxis;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uEye;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
out vec4 vColor;
void main() {
    vec3 world = (uModel * vec4(aPosition, 1.0)).xyz;
    float along = dot(world - _BendOrigin, uBendAxis);
    float beyond = max(abs(along) - _BendFalloff, 0.0);
    vec3 bent = world + _BendAmount * (beyond * beyond);
    vec3 n = normalize(uNormalMatrix * aNormal);
    // Half-Lambert: the side away from the light still shows its shape.
    float wrap = dot(n, -uLightDirection) * 0.5 + 0.5;
    vec3 lit = uColor.rgb * (uAmbient + uLightColor * (wrap * wrap)) + uEmission;
    float fog = clamp((length(bent - uEye) - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0);
    vColor = vec4(mix(lit, uFogColor, fog), uColor.a);
    gl_Position = uViewProjection * vec4(bent, 1.0);
}
)";

constexpr const char* MESH_FS = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// The sky is a grid of SKY_COLUMNS x SKY_ROWS cells over the screen on the far plane, made
// from the vertex number alone (sky_grid.h); its colour is found per vertex and only
// interpolated per pixel, fine enough that the gradient shows no bands.
constexpr const char* SKY_VS = R"(#version 330 core
uniform mat4 uInverseViewProjection;
uniform vec3 uEye;
uniform vec3 uSkyTop;
uniform vec3 uSkyHorizon;
uniform ivec2 uCells;
out vec3 vColor;
const ivec2 CORNER[6] = ivec2[6](ivec2(0, 0), ivec2(1, 0), ivec2(1, 1), ivec2(0, 0), ivec2(1, 1), ivec2(0, 1));
void main() {
    int cell = gl_VertexID / 6;
    ivec2 corner = ivec2(cell % uCells.x, cell / uCells.x) + CORNER[gl_VertexID % 6];
    vec2 p = vec2(corner) / vec2(uCells) * 2.0 - 1.0;
    vec4 far = uInverseViewProjection * vec4(p, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uEye);
    // Eased in from the horizon, so the gradient has no crease there.
    float t = smoothstep(0.0, 0.5, dir.y);
    vColor = mix(uSkyHorizon, uSkyTop, t);
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

constexpr const char* SKY_FS = R"(#version 330 core
in vec3 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(vColor, 1.0); }
)";

constexpr const char* UI_VS = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* UI_FS = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vUv) * vColor; }
)";

// A quad of one plain colour (texture 0) needs no sampling: on a software rasteriser the
// texture fetch is most of a UI pixel's cost, and panels and dimmers cover whole screens.
constexpr const char* UI_PLAIN_FS = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// ---- uniforms and matrices --------------------------------------------------------------

void SetColor3(GLint location, Color c) { glUniform3f(location, c.r, c.g, c.b); }
void SetVec3(GLint location, Vec3 v) { glUniform3f(location, v.x, v.y, v.z); }

float Determinant3(const Mat4& m) {
    return m.m[0][0] * (m.m[1][1] * m.m[2][2] - m.m[2][1] * m.m[1][2]) -
           m.m[1][0] * (m.m[0][1] * m.m[2][2] - m.m[2][1] * m.m[0][2]) +
           m.m[2][0] * (m.m[0][1] * m.m[1][2] - m.m[1][1] * m.m[0][2]);
}

Vec3 Column(const Mat4& m, int i) { return {m.m[i][0], m.m[i][1], m.m[i][2]}; }

// The inverse transpose of the upper 3x3, once per draw rather than once per vertex:
// its columns are the cross products of the other two columns over the determinant.
void NormalMatrix(const Mat4& m, float det, float out[9]) {
    const Vec3 a = Column(m, 0), b = Column(m, 1), c = Column(m, 2);
    const float inv = det != 0 ? 1.0f / det : 0.0f;
    const Vec3 cols[3] = {Cross(b, c) * inv, Cross(c, a) * inv, Cross(a, b) * inv};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i * 3 + j] = cols[i][j];
}

// Where the face grid sits for a flat face: columns u, v (the grid's x and y, full length),
// the normal, and the centre; the plane BuildPrimitive makes.
Mat4 FrameOf(Vec3 u, Vec3 v, Vec3 n, Vec3 centre) {
    Mat4 f;
    for (int i = 0; i < 3; ++i) {
        f.m[0][i] = u[i];
        f.m[1][i] = v[i];
        f.m[2][i] = n[i];
        f.m[3][i] = centre[i];
    }
    return f;
}

const Mat4 PLANE_FACE = FrameOf(Vec3{0, 0, 10}, Vec3{10, 0, 0}, Vec3{0, 1, 0}, Vec3{});

// ---- GlRenderer ----------------------------------------------------------------------

class GlRenderer final : public Renderer {
public:
    bool Init(std::string& error) {
        _mesh = LinkProgram(MESH_VS, MESH_FS, error);
        _sky = LinkProgram(SKY_VS, SKY_FS, error);
        _ui = LinkProgram(UI_VS, UI_FS, error);
        _uiPlain = LinkProgram(UI_VS, UI_PLAIN_FS, error);
        if (!_mesh || !_sky || !_ui || !_uiPlain) return false;
        if (!_shadows.Init(error)) return false;
        auto at = [this](const char* name) { return glGetUniformLocation(_mesh, name); };
        _uModel = at("uModel");
        _uNormalMatrix = at("uNormalMatrix");
        _uViewProjection = at("uViewProjection");
        _uBendOrigin = at(BEND_ORIGIN);
        _uBendAmount = at(BEND_AMOUNT);
        _uBendFalloff = at(BEND_FALLOFF);
        _uBendAxis = at("uBendAxis");
        _uColor = at("uColor");
        _uEmission = at("uEmission");
        _uLightDirection = at("uLightDirection");
        _uLightColor = at("uLightColor");
        _uAmbient = at("uAmbient");
        _uEye = at("uEye");
        _uFogColor = at("uFogColor");
        _uFogRange = at("uFogRange");
        _uSkyInverse = glGetUniformLocation(_sky, "uInverseViewProjection");
        _uSkyEye = glGetUniformLocation(_sky, "uEye");
        _uSkyTop = glGetUniformLocation(_sky, "uSkyTop");
        _uSkyHorizon = glGetUniformLocation(_sky, "uSkyHorizon");
        glUseProgram(_sky);
        glUniform2i(glGetUniformLocation(_sky, "uCells"), SKY_COLUMNS, SKY_ROWS);
        _uUiScreen = glGetUniformLocation(_ui, "uScreen");
        _uUiPlainScreen = glGetUniformLocation(_uiPlain, "uScreen");
        glUseProgram(_ui);
        glUniform1i(glGetUniformLocation(_ui, "uTexture"), 0);

        // Boxes and planes are drawn face by face from the shared grids, finely only along
        // the sides that are long in the world: the bend needs vertices there and nowhere else.
        for (int i = 0; i < PRIMITIVE_TYPE_COUNT; ++i) {
            const auto type = static_cast<PrimitiveType>(i);
            if (type == PrimitiveType::Box || type == PrimitiveType::Plane) continue;
            for (int detail = 0; detail < DETAIL_LEVELS; ++detail)
                UploadMesh(_meshes[static_cast<size_t>(i * DETAIL_LEVELS + detail)], BuildPrimitive(type, detail));
        }
        // Boxes and planes long down one axis, the usual ones; other shapes are made when
        // first seen.
        for (int level = 0; level < FACE_GRID_LEVELS; ++level) {
            for (int axis = 0; axis < 3; ++axis) BoxMesh(axis == 0 ? level : 0, axis == 1 ? level : 0, axis == 2 ? level : 0);
            FaceMesh(level, 0);
            FaceMesh(0, level);
        }
        glGenVertexArrays(1, &_emptyVao);

        glGenVertexArrays(1, &_uiVao);
        glGenBuffers(1, &_uiVbo);
        glBindVertexArray(_uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, _uiVbo);
        constexpr GLsizei stride = sizeof(UiVertex);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, x)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, u)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, r)));
        glBindVertexArray(0);
        const uint8_t white[4] = {255, 255, 255, 255};
        _white = CreateTexture(1, 1, white);

        // Loaded once; a missing asset keeps the built-in look (the load logs why). The window
        // may come up before the game registers its types.
        RegisterRenderTypes();
        if (auto settings = Resources::Load<RenderSettings>(RenderSettings::PATH)) _settings = *settings;
        _frame.items.reserve(1024);
        if (GLenum e = glGetError(); e != GL_NO_ERROR) {
            error = "the GL driver refused the renderer's set-up (error " + std::to_string(e) + ")";
            return false;
        }
        return true;
    }

    ~GlRenderer() override {
        auto release = [](auto& meshes) {
            for (GpuMesh& m : meshes) {
                if (!m.vao) continue;
                glDeleteVertexArrays(1, &m.vao);
                glDeleteBuffers(1, &m.vbo);
                glDeleteBuffers(1, &m.ebo);
            }
        };
        release(_meshes);
        release(_grids);
        release(_boxes);
        glDeleteVertexArrays(1, &_emptyVao);
        glDeleteVertexArrays(1, &_uiVao);
        glDeleteBuffers(1, &_uiVbo);
        glDeleteTextures(1, &_white);
        glDeleteProgram(_mesh);
        glDeleteProgram(_sky);
        glDeleteProgram(_ui);
        glDeleteProgram(_uiPlain);
    }

    void Begin(int width, int height) override {
        _width = width > 0 ? width : 1;
        _height = height > 0 ? height : 1;
        glViewport(0, 0, _width, _height);
        glDepthMask(GL_TRUE);
        const Color& c = _settings.skyHorizon;
        glClearColor(c.r, c.g, c.b, 1);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    void DrawScene(Scene& scene) override {
        RenderWorld& world = scene.System<RenderWorld>();
        world.BuildFrame(static_cast<float>(_width) / static_cast<float>(_height), _frame);
        const Mat4 viewProjection = _frame.projection * _frame.view;

        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glDisable(GL_BLEND);
        glUseProgram(_mesh);
        glUniformMatrix4fv(_uViewProjection, 1, GL_FALSE, &viewProjection.m[0][0]);
        SetVec3(_uBendOrigin, _frame.bend.origin);
        SetVec3(_uBendAmount, _frame.bend.amount);
        glUniform1f(_uBendFalloff, _frame.bend.falloff);
        SetVec3(_uBendAxis, _frame.bend.axis);
        SetVec3(_uLightDirection, _frame.lightDirection);
        const Color& lc = _frame.lightColor;
        const float li = _frame.lightIntensity;
        glUniform3f(_uLightColor, lc.r * li, lc.g * li, lc.b * li);
        SetColor3(_uAmbient, _settings.ambient);
        SetVec3(_uEye, _frame.eye);
        SetColor3(_uFogColor, _settings.fogColor);
        glUniform2f(_uFogRange, _settings.fogStart, _settings.fogEnd);

        _bound = nullptr;
        _frontFace = 0;
        _cellSize = CellSizeFor(_frame.bend.amount);
        // Nearest first: a software rasteriser then rejects what is hidden by its depth
        // before shading it, and the menu's stands, field and buildings overlap a lot.
        _order.resize(_frame.items.size());
        for (size_t i = 0; i < _order.size(); ++i) {
            _order[i] = {(Column(_frame.items[i].model, 3) - _frame.eye).SqrLength(), static_cast<uint32_t>(i)};
        }
        std::sort(_order.begin(), _order.end(), [](const DrawOrder& a, const DrawOrder& b) {
            return a.distance < b.distance || (a.distance == b.distance && a.index < b.index);
        });
        for (const DrawOrder& order : _order) {
            const DrawItem& item = _frame.items[order.index];
            glUniform4f(_uColor, item.color.r, item.color.g, item.color.b, item.color.a);
            SetColor3(_uEmission, item.emission);
            if (item.mesh == PrimitiveType::Box) {
                DrawBox(item.model);
            } else if (item.mesh == PrimitiveType::Plane) {
                DrawFace(item.model * PLANE_FACE);
            } else {
                Draw(_meshes[static_cast<size_t>(item.mesh) * DETAIL_LEVELS + item.detail], item.model);
            }
        }
        glBindVertexArray(0);
        glFrontFace(GL_CCW);
        _shadows.Draw(scene, _frame, _settings.fogStart, _settings.fogEnd);
        // Last, on the far plane behind the depth test, so it shades only what nothing covers;
        // and only the rows that show more than the horizon colour the frame was cleared to.
        DrawSky(viewProjection);
    }

    void DrawUi(const UiQuad* quads, size_t count) override {
        // Every UI quad goes up in one upload, before any is drawn: a driver that draws at the
        // swap (a software one) must otherwise finish everything queued so far each time a
        // buffer that a queued draw reads is written again.
        _uiVertices.clear();
        _uiBatches.clear();
        for (size_t i = 0; i < count; ++i) {
            const UiQuad& q = quads[i];
            const bool opaque = q.texture == 0 && q.color.a >= 1;
            if (_uiBatches.empty() || q.texture != _uiBatches.back().texture || opaque != _uiBatches.back().opaque)
                _uiBatches.push_back({q.texture, static_cast<GLint>(_uiVertices.size()), 0, opaque});
            AddUiQuad(q);
            _uiBatches.back().count += 6;
        }
        if (!_uiVertices.empty()) {
            glBindBuffer(GL_ARRAY_BUFFER, _uiVbo);
            const auto bytes = static_cast<GLsizeiptr>(_uiVertices.size() * sizeof(UiVertex));
            if (bytes > _uiCapacity) {
                glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
                _uiCapacity = bytes;
            }
            glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, _uiVertices.data());
        }
        if (_uiBatches.empty()) return;

        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(_uiPlain);
        glUniform2f(_uUiPlainScreen, static_cast<float>(_width), static_cast<float>(_height));
        glUseProgram(_ui);
        glUniform2f(_uUiScreen, static_cast<float>(_width), static_cast<float>(_height));
        GLuint current = _ui;
        bool blending = true;
        glBindVertexArray(_uiVao);
        glActiveTexture(GL_TEXTURE0);
        for (const UiBatch& batch : _uiBatches) {
            const GLuint program = batch.texture ? _ui : _uiPlain;
            if (program != current) {
                glUseProgram(program);
                current = program;
            }
            // An opaque plain quad blends to its own colour anyway (alpha 1 keeps none of
            // what lies below); unblended, a software rasteriser writes its pixels without
            // reading and mixing the ones under them, and panels are most of a menu's UI.
            if (batch.opaque == blending) {
                blending = !batch.opaque;
                if (blending) glEnable(GL_BLEND); else glDisable(GL_BLEND);
            }
            if (batch.texture) glBindTexture(GL_TEXTURE_2D, batch.texture);
            glDrawArrays(GL_TRIANGLES, batch.first, batch.count);
        }
        glBindVertexArray(0);
        glDisable(GL_BLEND);
    }

    void End() override { glFlush(); }

    uint32_t CreateTexture(int width, int height, const uint8_t* rgba) override {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        UploadTexture(width, height, rgba);
        return t;
    }

    void UpdateTexture(uint32_t texture, int width, int height, const uint8_t* rgba) override {
        glBindTexture(GL_TEXTURE_2D, texture);
        UploadTexture(width, height, rgba);
    }

    void DestroyTexture(uint32_t texture) override {
        GLuint t = texture;
        if (t && t != _white) glDeleteTextures(1, &t);
    }

    bool ReadPixels(RgbaPixels& out) override {
        out.width = _width;
        out.height = _height;
        out.pixels.resize(static_cast<size_t>(_width) * static_cast<size_t>(_height) * 4);
        std::vector<uint8_t> bottomUp(out.pixels.size());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, _width, _height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        if (glGetError() != GL_NO_ERROR) return false;
        const size_t row = static_cast<size_t>(_width) * 4;
        for (int y = 0; y < _height; ++y)
            std::copy_n(bottomUp.data() + static_cast<size_t>(_height - 1 - y) * row, row,
                        out.pixels.data() + static_cast<size_t>(y) * row);
        for (size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;  // the window is opaque
        return true;
    }

private:
    BlobShadowPass _shadows;
    struct GpuMesh {
        GLuint vao = 0, vbo = 0, ebo = 0;
        GLsizei indexCount = 0;
    };
    struct UiVertex {
        float x, y, u, v, r, g, b, a;
    };

    void Draw(const GpuMesh& mesh, const Mat4& model) {
        if (&mesh != _bound) {
            glBindVertexArray(mesh.vao);
            _bound = &mesh;
        }
        const float det = Determinant3(model);
        // A mirroring scale turns the winding over.
        const GLenum front = det < 0 ? GL_CCW : GL_CW;
        if (front != _frontFace) {
            glFrontFace(front);
            _frontFace = front;
        }
        float normal[9];
        NormalMatrix(model, det, normal);
        glUniformMatrix4fv(_uModel, 1, GL_FALSE, &model.m[0][0]);
        glUniformMatrix3fv(_uNormalMatrix, 1, GL_FALSE, normal);
        glDrawElements(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_SHORT, nullptr);
    }

    void DrawBox(const Mat4& model) {
        const Vec3 axis = _frame.bend.axis;
        auto level = [&](int column) { return FaceGridLevel(std::fabs(Dot(Column(model, column), axis)), _cellSize); };
        Draw(BoxMesh(level(0), level(1), level(2)), model);
    }

    // The box grid of these levels, made and uploaded the first time it is asked for.
    const GpuMesh& BoxMesh(int x, int y, int z) {
        GpuMesh& mesh = _boxes[static_cast<size_t>((x * FACE_GRID_LEVELS + y) * FACE_GRID_LEVELS + z)];
        if (!mesh.vao) {
            UploadMesh(mesh, BuildBoxGrid(x, y, z));
            _bound = nullptr;  // the upload bound its own vertex array
        }
        return mesh;
    }

    // `model` carries the unit face grid onto the face in the world. Only the stretch of
    // each side down the bend axis needs cells: across it the bend moves a side as a whole.
    void DrawFace(const Mat4& model) {
        const Vec3 axis = _frame.bend.axis;
        auto level = [&](int column) { return FaceGridLevel(std::fabs(Dot(Column(model, column), axis)), _cellSize); };
        Draw(FaceMesh(level(0), level(1)), model);
    }

    const GpuMesh& FaceMesh(int u, int v) {
        GpuMesh& mesh = _grids[static_cast<size_t>(u * FACE_GRID_LEVELS + v)];
        if (!mesh.vao) {
            UploadMesh(mesh, BuildFaceGrid(FACE_GRID_SEGMENTS[u], FACE_GRID_SEGMENTS[v]));
            _bound = nullptr;
        }
        return mesh;
    }

    static void UploadMesh(GpuMesh& gpu, const MeshData& data) {
        glGenVertexArrays(1, &gpu.vao);
        glGenBuffers(1, &gpu.vbo);
        glGenBuffers(1, &gpu.ebo);
        glBindVertexArray(gpu.vao);
        glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                     data.vertices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint16_t)),
                     data.indices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<void*>(offsetof(MeshVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
        glBindVertexArray(0);
        gpu.indexCount = static_cast<GLsizei>(data.indices.size());
    }

    static void UploadTexture(int width, int height, const uint8_t* rgba) {
        // Rows arrive top first; the UI's v runs up, so the first row is stored at v = 1. Row
        // by row from the caller's pixels: a flipped copy of an atlas is megabytes of fresh
        // memory to fault in and fill before the first frame.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        const size_t row = static_cast<size_t>(width) * 4;
        for (int y = 0; y < height; ++y)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                            rgba + static_cast<size_t>(height - 1 - y) * row);
    }

    void AddUiQuad(const UiQuad& q) {
        const Color& c = q.color;
        UiVertex a{q.min.x, q.min.y, q.uvMin.x, q.uvMin.y, c.r, c.g, c.b, c.a};
        UiVertex b{q.max.x, q.min.y, q.uvMax.x, q.uvMin.y, c.r, c.g, c.b, c.a};
        UiVertex d{q.max.x, q.max.y, q.uvMax.x, q.uvMax.y, c.r, c.g, c.b, c.a};
        UiVertex e{q.min.x, q.max.y, q.uvMin.x, q.uvMax.y, c.r, c.g, c.b, c.a};
        _uiVertices.insert(_uiVertices.end(), {a, b, d, a, d, e});
    }

    void DrawSky(const Mat4& viewProjection) {
        const Mat4 inverse = viewProjection.Inverse();
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        glUseProgram(_sky);
        glUniformMatrix4fv(_uSkyInverse, 1, GL_FALSE, &inverse.m[0][0]);
        SetVec3(_uSkyEye, _frame.eye);
        SetColor3(_uSkyTop, _settings.skyTop);
        SetColor3(_uSkyHorizon, _settings.skyHorizon);
        glBindVertexArray(_emptyVao);
        const int first = SkyFirstRow(inverse, _frame.eye);
        glDrawArrays(GL_TRIANGLES, 6 * SKY_COLUMNS * first, 6 * SKY_COLUMNS * (SKY_ROWS - first));
        glBindVertexArray(0);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
        glDisable(GL_DEPTH_TEST);
    }

    struct DrawOrder {
        float distance;  // squared, from the eye to the item's origin
        uint32_t index;
    };
    std::vector<DrawOrder> _order;  // kept between frames
    GLuint _mesh = 0, _sky = 0, _ui = 0, _uiPlain = 0;
    GLint _uModel = -1, _uNormalMatrix = -1, _uViewProjection = -1, _uBendOrigin = -1, _uBendAmount = -1, _uBendFalloff = -1,
          _uBendAxis = -1, _uColor = -1, _uEmission = -1, _uLightDirection = -1, _uLightColor = -1,
          _uAmbient = -1, _uEye = -1, _uFogColor = -1, _uFogRange = -1;
    GLint _uSkyInverse = -1, _uSkyEye = -1, _uSkyTop = -1, _uSkyHorizon = -1, _uUiScreen = -1, _uUiPlainScreen = -1;
    std::array<GpuMesh, PRIMITIVE_TYPE_COUNT * DETAIL_LEVELS> _meshes{};  // [type * DETAIL_LEVELS + detail]: the round ones and the quad
    std::array<GpuMesh, FACE_GRID_LEVELS * FACE_GRID_LEVELS> _grids{};   // [u level * FACE_GRID_LEVELS + v level]
    std::array<GpuMesh, FACE_GRID_LEVELS * FACE_GRID_LEVELS * FACE_GRID_LEVELS> _boxes{};  // [(x * L + y) * L + z]
    const GpuMesh* _bound = nullptr;
    GLenum _frontFace = 0;
    GLuint _emptyVao = 0, _uiVao = 0, _uiVbo = 0, _white = 0;
    GLsizeiptr _uiCapacity = 0;
    std::vector<UiVertex> _uiVertices;
    struct UiBatch {
        uint32_t texture;
        GLint first;
        GLsizei count;
        bool opaque;  // plain quads of alpha 1, drawn without blending
    };
    std::vector<UiBatch> _uiBatches;  // runs of one texture and opacity in _uiVertices
    RenderSettings _settings;
    FrameView _frame;
    float _cellSize = CELL_SIZE;  // this frame's, for its bend
    int _width = 1, _height = 1;
};

}  // namespace

std::unique_ptr<Renderer> CreateGlRenderer(std::string& error) {
    auto renderer = std::make_unique<GlRenderer>();
    if (!renderer->Init(error)) return nullptr;
    return renderer;
}

}  // namespace engine
