/*
 * Derives the view, projection and culling matrices on demand from the transform and lens fields,
 * so a pose or lens written by the rig takes effect at the next call. A custom culling matrix is a
 * stored copy that does not follow the camera until it is set again. Enabling joins the scene's
 * rig, and disabling leaves through the same kept pointer.
 */
#include "engine/camera/camera.h"

#include "engine/assets/field_codec.h"
#include "engine/camera/camera_rig.h"
#include "engine/scene/transform.h"

namespace engine {

void Camera::Reflect(FieldList<Camera>& f) {
    f.Field("_fieldOfView", &Camera::_fieldOfView)
        .Field("_nearClipPlane", &Camera::_nearClipPlane)
        .Field("_farClipPlane", &Camera::_farClipPlane)
        .Field("_aspect", &Camera::_aspect)
        .Field("_rigDriven", &Camera::_rigDriven);
}

Mat4 Camera::WorldToCameraMatrix() const {
    // The inverse of a rotation and a translation, without a general inverse's round-off.
    const Transform& t = GetTransform();
    Quat inverse = t.Rotation().Inverse();
    Mat4 view = Mat4::TRS({}, inverse, Vec3::One());
    // The translation is the eye turned into view axes, then negated. With no rotation and the eye
    // at z = 5, a point at z = 8 lands at z = 3.
    Vec3 eye = inverse * t.Position();
    view.m[3][0] = -eye.x;
    view.m[3][1] = -eye.y;
    view.m[3][2] = -eye.z;
    return view;
}

Mat4 Camera::ProjectionMatrix() const {
    return Mat4::Perspective(_fieldOfView, _aspect, _nearClipPlane, _farClipPlane);
}

Mat4 Camera::CullingMatrix() const {
    return _customCulling ? _cullingMatrix : ProjectionMatrix() * WorldToCameraMatrix();
}

void Camera::SetCullingMatrix(const Mat4& matrix) {
    _cullingMatrix = matrix;
    _customCulling = true;
}

void Camera::OnEnable() {
    _rig = &GetScene().System<CameraRig>();
    _rig->Add(this);
}

void Camera::OnDisable() {
    if (_rig) _rig->Remove(this);
    _rig = nullptr;
}

}  // namespace engine
