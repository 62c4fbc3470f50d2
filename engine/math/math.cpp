/*
 * Rotation and matrix maths for a left-handed space. Matrices are stored as m[column][row] and
 * multiply column vectors, so in a product the right-hand factor acts first, for quaternions as
 * well. The rotation formulas assume unit quaternions and do not normalise their input.
 */
#include "engine/math/math.h"

#include <charconv>

namespace engine {

// A quaternion holds the sine and cosine of half the angle: 90 degrees about y gives roughly (0,
// 0.707, 0, 0.707).
Quat Quat::AngleAxis(float degrees, Vec3 axis) {
    Vec3 n = axis.Normalized();
    float half = degrees * DEG2RAD * 0.5f;
    float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quat Quat::Euler(Vec3 degrees) {
    Quat qx = AngleAxis(degrees.x, Vec3::Right());
    Quat qy = AngleAxis(degrees.y, Vec3::Up());
    Quat qz = AngleAxis(degrees.z, Vec3::Forward());
    // Rolls about z first, then pitches about x, then yaws about y. EulerAngles undoes exactly
    // this order, so the two must change together.
    return qy * qx * qz;
}

static float Wrap360(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    // fmod keeps the sign of its input, so -90 arrives here as -90 and leaves as 270.
    if (d < 0) d += 360.0f;
    if (d >= 360.0f - 1e-4f) d = 0;  // keep 359.99998 from reading as a full turn
    return d;
}

Vec3 Quat::EulerAngles() const {
    // Decompose R = Ry * Rx * Rz (row-major element names below).
    float m12 = 2 * (y * z - w * x);
    float m02 = 2 * (x * z + w * y);
    float m22 = 1 - 2 * (x * x + y * y);
    float m10 = 2 * (x * y + w * z);
    float m11 = 1 - 2 * (x * x + z * z);
    // Rounding can push the sine slightly past 1, where asin would return NaN.
    float sx = Clamp(-m12, -1.0f, 1.0f);
    Vec3 e;
    e.x = std::asin(sx);
    // Away from the poles, both arguments of each atan2 carry the same positive factor cos(x),
    // which cancels. Near 90 degrees of pitch that factor vanishes and the angles would be noise.
    if (std::fabs(sx) < 0.99999f) {
        e.y = std::atan2(m02, m22);
        e.z = std::atan2(m10, m11);
    } else {  // gimbal lock: fold the roll into the yaw
        float m00 = 1 - 2 * (y * y + z * z);
        float m20 = 2 * (x * z - w * y);
        // At +90 pitch only yaw minus roll can be recovered, at -90 only their sum; that value
        // becomes the yaw and the roll is set to 0.
        e.y = std::atan2(-m20, m00);
        e.z = 0;
    }
    // asin yields only -90 to 90, so a pitch of 100 comes back as the equal rotation (80, 180,
    // 180), and -30 reads as 330.
    return {Wrap360(e.x * RAD2DEG), Wrap360(e.y * RAD2DEG), Wrap360(e.z * RAD2DEG)};
}

Quat Quat::Normalized() const {
    float l = std::sqrt(x * x + y * y + z * z + w * w);
    // A near-zero quaternion has no direction to keep, and dividing by its length would blow up.
    if (l < 1e-12f) return Identity();
    return {x / l, y / l, z / l, w / l};
}

// Order matters: a * b rotates by b first, then by a.
Quat operator*(Quat a, Quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Expanded form of q * v * inverse(q), which needs two cross products and no matrix. It holds only
// for a unit q; another length would distort the vector.
Vec3 operator*(Quat q, Vec3 v) {
    Vec3 u{q.x, q.y, q.z};
    Vec3 t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}

float Dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

Quat Slerp(Quat a, Quat b, float t) {
    float d = Dot(a, b);
    // q and -q are the same rotation, so flipping b changes the path taken but not the end
    // orientation.
    if (d < 0) {  // take the shorter arc
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // Close together, sin(theta) nears 0 and the division below loses precision. A straight blend
    // is nearly identical here, but it shortens the quaternion, hence the normalising.
    if (d > 0.9995f) {
        Quat r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
               a.w + (b.w - a.w) * t};
        return r.Normalized();
    }
    float theta = std::acos(Clamp(d, -1.0f, 1.0f));
    float s = std::sin(theta);
    // The weights run from (1, 0) at t = 0 to (0, 1) at t = 1. t is not clamped, so values outside
    // that range extrapolate.
    float wa = std::sin((1 - t) * theta) / s;
    float wb = std::sin(t * theta) / s;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

float Angle(Quat a, Quat b) {
    // From the rotation between them: atan2 keeps small angles exact, where acos of a dot
    // product one float step below 1 would already read as 0.04 degrees.
    Quat r = a.Inverse() * b;
    float s = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    // The absolute value treats r and -r alike and keeps the result within 0 to 180; without it,
    // equal rotations of opposite sign would read as 360.
    return 2.0f * std::atan2(s, std::fabs(r.w)) * RAD2DEG;
}

// Widening 0.1f directly gives about 0.100000001; going through the text "0.1" gives the double
// nearest 0.1. If the conversion fails, the plainly widened value is returned.
double AsWritten(float value) {
    // The shortest decimal that reads back as `value` is the one that was written.
    char text[32];
    auto written = std::to_chars(text, text + sizeof text, value);
    double out = value;
    if (written.ec == std::errc()) std::from_chars(text, written.ptr, out);
    return out;
}

// Writes the product of translation, rotation and scale directly: points are scaled, then rotated,
// then moved. Each of the first three columns is a rotated axis times its own scale.
Mat4 Mat4::TRS(Vec3 t, Quat q, Vec3 s) {
    Mat4 r;
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    r.m[0][0] = (1 - 2 * (yy + zz)) * s.x;
    r.m[0][1] = 2 * (xy + wz) * s.x;
    r.m[0][2] = 2 * (xz - wy) * s.x;
    r.m[0][3] = 0;
    r.m[1][0] = 2 * (xy - wz) * s.y;
    r.m[1][1] = (1 - 2 * (xx + zz)) * s.y;
    r.m[1][2] = 2 * (yz + wx) * s.y;
    r.m[1][3] = 0;
    r.m[2][0] = 2 * (xz + wy) * s.z;
    r.m[2][1] = 2 * (yz - wx) * s.z;
    r.m[2][2] = (1 - 2 * (xx + yy)) * s.z;
    r.m[2][3] = 0;
    r.m[3][0] = t.x;
    r.m[3][1] = t.y;
    r.m[3][2] = t.z;
    r.m[3][3] = 1;
    return r;
}

Mat4 Mat4::Perspective(float fovYDegrees, float aspect, float nearZ, float farZ) {
    // Left-handed view space looking down +z, mapped to GL clip space.
    Mat4 r;
    // Half the vertical field of view sets the scale; dividing x by the aspect keeps shapes
    // undistorted on a wide view.
    float f = 1.0f / std::tan(fovYDegrees * DEG2RAD * 0.5f);
    r.m[0][0] = f / aspect;
    r.m[1][1] = f;
    r.m[2][2] = (farZ + nearZ) / (farZ - nearZ);
    // Copies view z into w, so the later divide by w shrinks distant points. With near 1 and far 3
    // the depth terms are 2 and -3: z = 1 maps to -1 and z = 3 to 1.
    r.m[2][3] = 1;
    r.m[3][2] = -2 * farZ * nearZ / (farZ - nearZ);
    r.m[3][3] = 0;
    return r;
}

Mat4 Mat4::LookAt(Vec3 eye, Vec3 target, Vec3 up) {
    Vec3 f = (target - eye).Normalized();
    // up need not be perpendicular to the view, since u is rebuilt from the other two axes, but it
    // must not be parallel to it, or this cross product is zero.
    Vec3 s = Cross(up, f).Normalized();
    Vec3 u = Cross(f, s);
    Mat4 r;
    // The axes fill rows, not columns: the transpose of a rotation is its inverse, which takes
    // world space to view space.
    r.m[0][0] = s.x; r.m[1][0] = s.y; r.m[2][0] = s.z;
    r.m[0][1] = u.x; r.m[1][1] = u.y; r.m[2][1] = u.z;
    r.m[0][2] = f.x; r.m[1][2] = f.y; r.m[2][2] = f.z;
    // The eye is projected on each axis and negated, so the eye itself lands at the origin.
    r.m[3][0] = -Dot(s, eye);
    r.m[3][1] = -Dot(u, eye);
    r.m[3][2] = -Dot(f, eye);
    return r;
}

Vec3 Mat4::MultiplyPoint(Vec3 p) const {
    float x = m[0][0] * p.x + m[1][0] * p.y + m[2][0] * p.z + m[3][0];
    float y = m[0][1] * p.x + m[1][1] * p.y + m[2][1] * p.z + m[3][1];
    float z = m[0][2] * p.x + m[1][2] * p.y + m[2][2] * p.z + m[3][2];
    float w = m[0][3] * p.x + m[1][3] * p.y + m[2][3] * p.z + m[3][3];
    // Performs the perspective divide; affine matrices give w = 1 and skip it, and w = 0 is
    // returned undivided.
    if (w != 0 && w != 1) return {x / w, y / w, z / w};
    return {x, y, z};
}

// Leaves out the translation column, so directions turn and scale but do not move.
Vec3 Mat4::MultiplyVector(Vec3 v) const {
    return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z,
            m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
            m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z};
}

Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            // Entry (c, row) is row `row` of a times column c of b.
            for (int k = 0; k < 4; ++k) s += a.m[k][row] * b.m[c][k];
            r.m[c][row] = s;
        }
    return r;
}

Mat4 Mat4::Inverse() const {
    // General 4x4 inverse by cofactors (flattened column-major).
    const float* a = &m[0][0];
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands along the first column, reusing four cofactors already computed.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Mat4 r;
    // A singular matrix yields a default-constructed Mat4. The threshold is absolute: a uniform
    // scale of 1e-7 has a determinant near 1e-21 and counts as singular.
    if (std::fabs(det) < 1e-20f) return r;
    float id = 1.0f / det;
    float* o = &r.m[0][0];
    for (int i = 0; i < 16; ++i) o[i] = inv[i] * id;
    return r;
}

}  // namespace engine
