/*
 * Holds the longer rotation and matrix calculations behind the value types. Angles arrive in
 * degrees and are converted for the trigonometry; EulerAngles converts back and wraps its results.
 * LookRotation builds three perpendicular axes and hands them to FromBasis, while the matrix
 * builders start from the identity and overwrite only the cells they need. Degenerate input such
 * as a zero direction or a singular matrix gets a fixed result instead of NaN.
 */
#include "engine/Math.h"

namespace engine {

namespace {

float WrapDegrees(float d) {
    // fmod keeps the sign of its input, so -450 gives -90 here and 270 after the next step.
    d = std::fmod(d, 360.0f);
    if (d < 0) d += 360.0f;
    // A tiny negative angle plus 360 can round to exactly 360, which has to become 0.
    if (d >= 360.0f) d -= 360.0f;
    return d;
}

// The axes must be perpendicular and of unit length. Each branch divides by four times the
// component it takes from the diagonal, choosing one that is well away from zero. For the identity
// the trace is 3, s is 4 and w is 1.
Quaternion FromBasis(Vector3 x, Vector3 y, Vector3 z) {
    // Columns x, y, z of a rotation matrix; Shepperd's method picks the stable branch.
    float m00 = x.x, m11 = y.y, m22 = z.z;
    float trace = m00 + m11 + m22;
    Quaternion q;
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(y.z - z.y) / s, (z.x - x.z) / s, (x.y - y.x) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (y.x + x.y) / s, (z.x + x.z) / s, (y.z - z.y) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(y.x + x.y) / s, 0.25f * s, (z.y + y.z) / s, (z.x - x.z) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(z.x + x.z) / s, (z.y + y.z) / s, 0.25f * s, (x.y - y.x) / s};
    }
    return q.Normalized();
}

} // namespace

Vector3 Quaternion::EulerAngles() const {
    Quaternion q = Normalized();
    // These mRC values are cells (row, column) of the matrix Rotate would build. With the y * x *
    // z order of Euler, m12 is minus the sine of the x angle.
    float m12 = 2 * (q.y * q.z - q.w * q.x);
    // Rounding can push the sine just past 1, where asin would return NaN.
    float sx = Clamp(-m12, -1.0f, 1.0f);
    float ex = std::asin(sx);
    float ey, ez;
    // Beyond about 89.2 degrees of pitch the cosine of x is nearly zero, and both atan2 calls
    // below would work on rounding noise.
    if (std::fabs(sx) < 0.9999f) {
        float m02 = 2 * (q.x * q.z + q.w * q.y);
        float m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
        float m10 = 2 * (q.x * q.y + q.w * q.z);
        float m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
        ey = std::atan2(m02, m22);
        ez = std::atan2(m10, m11);
    } else {
        // Looking straight up or down: z and y turn about the same axis, so put it all in y.
        float m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
        float m20 = 2 * (q.x * q.z - q.w * q.y);
        ey = std::atan2(-m20, m00);
        ez = 0;
    }
    return {WrapDegrees(ex * Rad2Deg), WrapDegrees(ey * Rad2Deg), WrapDegrees(ez * Rad2Deg)};
}

// Expects unit quaternions, since the dot product is used directly as the cosine of the angle
// between them. Halfway from identity to a 90 degree turn, both weights are about 0.541 and the
// result is a 45 degree turn.
Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
    t = Clamp01(t);
    float d = Dot(a, b);
    if (d < 0) {
        // q and -q are the same rotation; flipping one makes the blend take the shorter way round.
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // For nearly equal rotations sin(theta) approaches zero and the division below would be
    // unstable. A straight blend is close enough there, but shortens the quaternion, hence the
    // normalising.
    if (d > 0.9995f) {
        Quaternion r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                     a.w + (b.w - a.w) * t};
        return r.Normalized();
    }
    float theta = std::acos(d);
    float s = std::sin(theta);
    float wa = std::sin((1 - t) * theta) / s;
    float wb = std::sin(t * theta) / s;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Vector3 z = forward.Normalized();
    if (z.SqrMagnitude() == 0) return Identity();
    Vector3 x = Vector3::Cross(up, z);
    // `up` is zero or parallel to the view direction, so it can't define a sideways axis. The
    // substitute is picked to be clearly not parallel to z.
    if (x.SqrMagnitude() < 1e-12f)
        x = Vector3::Cross(std::fabs(z.y) < 0.9f ? Vector3::Up() : Vector3::Right(), z);
    x = x.Normalized();
    // Already unit length, because z and x are perpendicular unit vectors. It replaces the
    // caller's `up`, which need not be at a right angle to `forward`.
    Vector3 y = Vector3::Cross(z, x);
    return FromBasis(x, y, z);
}

Matrix4x4 Matrix4x4::Inverse() const {
    // Cofactor expansion on a flat row-major copy.
    float a[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            a[r * 4 + c] = m[c][r];
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // First row times the matching cofactors, reusing the first column of `inv`. The cofactors are
    // not yet divided by the determinant at this point.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Matrix4x4 r;
    // The limit is absolute: a uniform scale of 1e-11 has a determinant of about 1e-33 and counts
    // as singular.
    if (std::fabs(det) < 1e-30f) {
        // A singular matrix (zero scale) has no inverse; zero says so without NaNs.
        for (auto& col : r.m)
            for (float& v : col)
                v = 0;
        return r;
    }
    float id = 1.0f / det;
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c)
            r.m[c][row] = inv[row * 4 + c] * id;
    return r;
}

Matrix4x4 Matrix4x4::Translate(Vector3 t) {
    Matrix4x4 r;
    r.m[3][0] = t.x;
    r.m[3][1] = t.y;
    r.m[3][2] = t.z;
    return r;
}

Matrix4x4 Matrix4x4::Rotate(Quaternion q) {
    // Without this a quaternion that is not unit length would distort the matrix.
    q = q.Normalized();
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix4x4 r;
    r.Set(0, 0, 1 - 2 * (yy + zz));
    r.Set(0, 1, 2 * (xy - wz));
    r.Set(0, 2, 2 * (xz + wy));
    r.Set(1, 0, 2 * (xy + wz));
    r.Set(1, 1, 1 - 2 * (xx + zz));
    r.Set(1, 2, 2 * (yz - wx));
    r.Set(2, 0, 2 * (xz - wy));
    r.Set(2, 1, 2 * (yz + wx));
    r.Set(2, 2, 1 - 2 * (xx + yy));
    return r;
}

Matrix4x4 Matrix4x4::Scale(Vector3 s) {
    Matrix4x4 r;
    r.m[0][0] = s.x;
    r.m[1][1] = s.y;
    r.m[2][2] = s.z;
    return r;
}

// Equals Translate * Rotate * Scale without the two multiplications: scaling acts on the columns
// of the rotation. A point is scaled, turned, then moved, so with no turn, scale 2 and offset 1, x
// = 3 becomes 7.
Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion q, Vector3 s) {
    Matrix4x4 r = Rotate(q);
    for (int row = 0; row < 3; ++row) {
        r.m[0][row] *= s.x;
        r.m[1][row] *= s.y;
        r.m[2][row] *= s.z;
    }
    r.m[3][0] = t.x;
    r.m[3][1] = t.y;
    r.m[3][2] = t.z;
    return r;
}

// The near and far distances must differ and aspect must not be zero. A view depth of n comes out
// as -n and is divided by w = n, giving -1; a depth of f gives +1.
Matrix4x4 Matrix4x4::Perspective(float fovYDegrees, float aspect, float n, float f) {
    float t = 1.0f / std::tan(fovYDegrees * Deg2Rad * 0.5f);
    Matrix4x4 r;
    r.Set(0, 0, t / aspect);
    r.Set(1, 1, t);
    r.Set(2, 2, (f + n) / (f - n));
    r.Set(2, 3, -2.0f * f * n / (f - n));
    // Copies view depth into w, so the later divide shrinks distant things. The identity's 1 in
    // the corner must be cleared for that.
    r.Set(3, 2, 1.0f);
    r.Set(3, 3, 0.0f);
    return r;
}

// Opposite planes must differ, or the divisions fail. With l = 0 and rgt = 800, x = 0 maps to -1,
// 400 to 0 and 800 to 1; w stays 1, so depth has no effect on size.
Matrix4x4 Matrix4x4::Ortho(float l, float rgt, float b, float t, float n, float f) {
    Matrix4x4 r;
    r.Set(0, 0, 2.0f / (rgt - l));
    r.Set(1, 1, 2.0f / (t - b));
    r.Set(2, 2, 2.0f / (f - n));
    r.Set(0, 3, -(rgt + l) / (rgt - l));
    r.Set(1, 3, -(t + b) / (t - b));
    r.Set(2, 3, -(f + n) / (f - n));
    return r;
}

} // namespace engine
