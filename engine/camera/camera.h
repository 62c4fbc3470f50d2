// Camera: the output camera that the scene is drawn from.
//
// Its transform is the eye: position, and rotation with +z as the view direction (view
// space is left-handed like the world). The camera rig writes the transform and the field
// of view every frame from the virtual camera it shows (unless `_rigDriven` is off).
//
// The culling matrix is what a renderer tests bounds against (clip space, as the projection
// times the world-to-camera matrix). Effects that move geometry in the vertex shader replace
// it with a bigger volume so that nothing they bring into view is dropped; drawing still uses
// the real projection.
#pragma once

#include "engine/math/math.h"
#include "engine/scene/component.h"

namespace engine {

template <class T>
class FieldList;
class CameraRig;

class Camera : public Component {
public:
    static void Reflect(FieldList<Camera>& f);

    float FieldOfView() const { return _fieldOfView; }  // vertical, degrees
    void SetFieldOfView(float degrees) { _fieldOfView = degrees; }
    float NearClipPlane() const { return _nearClipPlane; }
    float FarClipPlane() const { return _farClipPlane; }
    void SetClipPlanes(float nearPlane, float farPlane) {
        _nearClipPlane = nearPlane;
        _farClipPlane = farPlane;
    }
    // Width over height of the picture; the app sets it from the screen.
    float Aspect() const { return _aspect; }
    void SetAspect(float aspect) { _aspect = aspect; }
    bool RigDriven() const { return _rigDriven; }
    void SetRigDriven(bool driven) { _rigDriven = driven; }

    // World to view space (the view matrix): the eye at the origin looking down +z.
    Mat4 WorldToCameraMatrix() const;
    Mat4 ProjectionMatrix() const;
    // The custom culling matrix when one is set, else ProjectionMatrix() * WorldToCameraMatrix().
    Mat4 CullingMatrix() const;
    void SetCullingMatrix(const Mat4& matrix);
    void ResetCullingMatrix() { _customCulling = false; }
    bool HasCustomCullingMatrix() const { return _customCulling; }

    void OnEnable() override;
    void OnDisable() override;

private:
    float _fieldOfView = 60;
    float _nearClipPlane = 0.3f;
    float _farClipPlane = 1000;
    float _aspect = 1080.0f / 1920.0f;  // a phone held upright, the headless screen
    bool _rigDriven = true;
    bool _customCulling = false;
    Mat4 _cullingMatrix{};
    CameraRig* _rig = nullptr;
};

}  // namespace engine
