/*
 * Provides the arithmetic that transforms, cameras and input share, as plain copyable values with
 * no shared state. Vectors and quaternions combine into matrices, and in products of quaternions
 * or matrices the right-hand operand acts first. Quaternions are not normalised on construction,
 * so code that builds one by hand must keep it at unit length where a method relies on that.
 * Equality is exact on every type here; use Approximately for computed floats.
 */
#pragma once
// Small value types for positions, rotations and projections. Left-handed like the
// scenes they describe: +x right, +y up, +z into the screen. Angles in degrees at the
// API, radians inside. Matrices are column-major (m[column][row]), column vectors.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

inline constexpr float Pi = 3.14159265358979323846f;
// Multiply by this before sin, cos or tan, and by Rad2Deg after their inverses.
inline constexpr float Deg2Rad = Pi / 180.0f;
inline constexpr float Rad2Deg = 180.0f / Pi;

// Expects lo <= hi. NaN fails both comparisons and is returned unchanged.
template <class T> constexpr T Clamp(T v, T lo, T hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
constexpr float Clamp01(float v) {
    return Clamp(v, 0.0f, 1.0f);
}
// Stops at the ends: Lerp(10, 20, 1.5) is 20, while LerpUnclamped gives 25.
constexpr float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}
constexpr float LerpUnclamped(float a, float b, float t) {
    return a + (b - a) * t;
}
// Where v lies between a and b, 0..1; 0 when a == b.
constexpr float InverseLerp(float a, float b, float v) {
    // Also works for a falling range: with a = 10, b = 0 and v = 2.5 the result is 0.75. The
    // equality test avoids dividing by zero.
    return a == b ? 0.0f : Clamp01((v - a) / (b - a));
}
inline bool Approximately(float a, float b, float eps = 1e-5f) {
    // The tolerance is absolute for values up to 1 and grows with them beyond that: eps itself
    // near 0, but 0.01 near 1000 with the default.
    return std::fabs(a - b) <= eps * std::max({1.0f, std::fabs(a), std::fabs(b)});
}
inline float MoveTowards(float current, float target, float maxDelta) {
    // Lands exactly on the target instead of overshooting. From 1 towards 2 by 0.3 the values are
    // about 1.3, 1.6, 1.9 and then 2. maxDelta is a distance and should not be negative.
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

struct Vector2 {
    float x = 0, y = 0;
    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
    Vector2& operator+=(Vector2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vector2& operator-=(Vector2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    Vector2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr bool operator==(const Vector2&) const = default;
    float Magnitude() const { return std::sqrt(x * x + y * y); }
    // Saves the square root when only comparing lengths; compare it with a squared limit.
    constexpr float SqrMagnitude() const { return x * x + y * y; }
    Vector2 Normalized() const {
        float m = Magnitude();
        // A vector too short to have a usable direction becomes zero rather than NaN, so callers
        // can test the result for zero.
        return m > 1e-12f ? *this / m : Vector2{};
    }
    static constexpr float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    static float Distance(Vector2 a, Vector2 b) { return (a - b).Magnitude(); }
    static constexpr Vector2 Lerp(Vector2 a, Vector2 b, float t) {
        t = Clamp01(t);
        return a + (b - a) * t;
    }
    static constexpr Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
};
constexpr Vector2 operator*(float s, Vector2 v) {
    return v * s;
}

struct Vector3 {
    float x = 0, y = 0, z = 0;
    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    // Implicit on purpose of use: a Vector2 can be passed wherever a Vector3 is taken, at z = 0.
    // The way back is explicit because it loses z.
    constexpr Vector3(Vector2 v) : x(v.x), y(v.y), z(0) {}
    constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vector3& operator+=(Vector3 o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3& operator-=(Vector3 o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vector3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr bool operator==(const Vector3&) const = default;
    constexpr explicit operator Vector2() const { return {x, y}; }
    float Magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float SqrMagnitude() const { return x * x + y * y + z * z; }
    Vector3 Normalized() const {
        float m = Magnitude();
        // LookRotation depends on this zero result to detect a missing direction.
        return m > 1e-12f ? *this / m : Vector3{};
    }
    static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // Perpendicular to both inputs, and zero when they are parallel. Order matters: Right x Up is
    // Forward, while Up x Right is the opposite.
    static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float Distance(Vector3 a, Vector3 b) { return (a - b).Magnitude(); }
    static constexpr Vector3 Lerp(Vector3 a, Vector3 b, float t) {
        t = Clamp01(t);
        return a + (b - a) * t;
    }
    static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static constexpr Vector3 Zero() { return {0, 0, 0}; }
    static constexpr Vector3 One() { return {1, 1, 1}; }
    static constexpr Vector3 Up() { return {0, 1, 0}; }
    static constexpr Vector3 Right() { return {1, 0, 0}; }
    static constexpr Vector3 Forward() { return {0, 0, 1}; }
};
constexpr Vector3 operator*(float s, Vector3 v) {
    return v * s;
}

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // Use w = 1 for a point, which a matrix can move, and w = 0 for a direction, which it only
    // turns and scales.
    constexpr Vector4(Vector3 v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    constexpr Vector4 operator+(Vector4 o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    constexpr Vector4 operator-(Vector4 o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    constexpr Vector4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr bool operator==(const Vector4&) const = default;
    // Drops w without dividing by it; MultiplyPoint does the divide for projected points.
    constexpr Vector3 XYZ() const { return {x, y, z}; }
};

// RGBA, each 0..1.
struct Color {
    // A default colour is opaque white, unlike the vectors, which start at zero.
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color&) const = default;
    constexpr Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
    static constexpr Color Lerp(Color x, Color y, float t) {
        // Alpha blends like the other channels, and t outside 0..1 gives one of the two end
        // colours.
        t = Clamp01(t);
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
    }
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

// Axis-aligned rectangle: x, y of the lower-left corner, then width and height.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
    constexpr bool operator==(const Rect&) const = default;
    constexpr float XMax() const { return x + width; }
    constexpr float YMax() const { return y + height; }
    constexpr Vector2 Center() const { return {x + width / 2, y + height / 2}; }
    constexpr bool Contains(Vector2 p) const {
        // The lower and left edges belong to the rectangle, the upper and right ones don't. Two
        // rectangles meeting at x = 10 therefore never both contain a point there. A zero or
        // negative size contains nothing.
        return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
    }
};

struct Quaternion {
    // The default is no rotation; an all-zero quaternion would not be a rotation at all.
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr bool operator==(const Quaternion&) const = default;
    static constexpr Quaternion Identity() { return {}; }

    // Combines two rotations: (a * b) * v equals a * (b * v), so b turns the vector first.
    // Swapping the operands generally gives another rotation.
    constexpr Quaternion operator*(Quaternion q) const {
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
                w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    // Rotates v without building a matrix; it needs a unit quaternion, or the length changes too.
    // For 90 degrees about y and v = (0, 0, 1), t is about (1.414, 0, 0), the two added terms are
    // (1, 0, 0) and (0, 0, -1), and the result is (1, 0, 0).
    Vector3 operator*(Vector3 v) const {
        Vector3 u{x, y, z};
        Vector3 t = Vector3::Cross(u, v) * 2.0f;
        return v + t * w + Vector3::Cross(u, t);
    }
    constexpr Quaternion Conjugate() const { return {-x, -y, -z, w}; }
    // For unit quaternions the inverse is the conjugate; normalise first if in doubt.
    Quaternion Inverse() const {
        // This is the squared length, so the division also undoes scaling: (0, 0, 0, 2) gives w =
        // 0.5, and their product is the identity.
        float n = x * x + y * y + z * z + w * w;
        if (n <= 1e-20f) return Identity();
        return {-x / n, -y / n, -z / n, w / n};
    }
    Quaternion Normalized() const {
        float n = std::sqrt(x * x + y * y + z * z + w * w);
        // Zero length has no direction to keep, so it falls back to no rotation.
        if (n <= 1e-20f) return Identity();
        return {x / n, y / n, z / n, w / n};
    }
    static constexpr float Dot(Quaternion a, Quaternion b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    // Degrees between two rotations.
    static float Angle(Quaternion a, Quaternion b) {
        // The absolute value treats q and -q as the same rotation, and the cap keeps rounding from
        // giving acos a value above 1.
        float d = std::min(std::fabs(Dot(a.Normalized(), b.Normalized())), 1.0f);
        // The dot product is the cosine of half the angle, hence the doubling.
        return 2.0f * std::acos(d) * Rad2Deg;
    }
    static Quaternion AngleAxis(float degrees, Vector3 axis) {
        Vector3 n = axis.Normalized();
        // Quaternions store half the angle: a 180 degree turn about y gives y = 1 and w close to
        // 0. The axis may have any length above zero, as it is normalised first.
        float h = degrees * Deg2Rad * 0.5f;
        float s = std::sin(h);
        return {n.x * s, n.y * s, n.z * s, std::cos(h)};
    }
    // Rotation about z, then x, then y (degrees), the usual order for scene rotations.
    static Quaternion Euler(float xDeg, float yDeg, float zDeg) {
        // EulerAngles takes its angles from the matrix of exactly this product, so the two must
        // change together.
        return AngleAxis(yDeg, {0, 1, 0}) * AngleAxis(xDeg, {1, 0, 0}) * AngleAxis(zDeg, {0, 0, 1});
    }
    static Quaternion Euler(Vector3 deg) { return Euler(deg.x, deg.y, deg.z); }
    // Degrees in 0..360 such that Euler(EulerAngles()) gives this rotation back.
    Vector3 EulerAngles() const;
    // Turns at an even rate along the shorter arc; t is held to 0..1.
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);
    // Turns +z to face `forward`, with +y as near to `up` as possible. A zero `forward` gives the
    // identity.
    static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::Up());
};

struct Matrix4x4 {
    // Each inner group is a column, so the translation sits in the last group. Starting as the
    // identity lets builders set only what differs.
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static constexpr Matrix4x4 Identity() { return {}; }
    // Takes the row first although storage has the column first: Get(0, 3) reads m[3][0], the x
    // translation.
    constexpr float Get(int row, int column) const { return m[column][row]; }
    constexpr void Set(int row, int column, float v) { m[column][row] = v; }
    constexpr Vector4 Column(int c) const { return {m[c][0], m[c][1], m[c][2], m[c][3]}; }

    // Applying the product to a vector applies `o` first and this matrix second. The result is
    // built in a separate matrix, so multiplying one by itself is fine.
    constexpr Matrix4x4 operator*(const Matrix4x4& o) const {
        Matrix4x4 r;
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row) {
                float s = 0;
                for (int k = 0; k < 4; ++k)
                    s += m[k][row] * o.m[c][k];
                r.m[c][row] = s;
            }
        return r;
    }
    constexpr Vector4 operator*(Vector4 v) const {
        return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z + m[3][0] * v.w,
                m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z + m[3][1] * v.w,
                m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z + m[3][2] * v.w,
                m[0][3] * v.x + m[1][3] * v.y + m[2][3] * v.z + m[3][3] * v.w};
    }
    // Point with perspective divide.
    Vector3 MultiplyPoint(Vector3 p) const {
        Vector4 r = *this * Vector4(p, 1);
        // With w = 0 the divide has no finite result, so the raw coordinates are returned. For w =
        // 1 it would change nothing.
        if (r.w != 0 && r.w != 1) return {r.x / r.w, r.y / r.w, r.z / r.w};
        return r.XYZ();
    }
    // Point for affine matrices (no divide).
    constexpr Vector3 MultiplyPoint3x4(Vector3 p) const { return (*this * Vector4(p, 1)).XYZ(); }
    // w = 0 cancels the translation column. The length still follows the matrix's scale, so a unit
    // direction may need normalising again.
    constexpr Vector3 MultiplyVector(Vector3 v) const { return (*this * Vector4(v, 0)).XYZ(); }

    // A singular matrix, such as one with a zero scale, gives an all-zero matrix.
    Matrix4x4 Inverse() const;
    constexpr Matrix4x4 Transpose() const {
        Matrix4x4 r;
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row)
                r.m[c][row] = m[row][c];
        return r;
    }

    static Matrix4x4 Translate(Vector3 t);
    static Matrix4x4 Rotate(Quaternion q);
    static Matrix4x4 Scale(Vector3 s);
    // Puts scale, rotation and translation into one matrix, applied to a point in that order.
    static Matrix4x4 TRS(Vector3 t, Quaternion q, Vector3 s);
    // Camera projections map view space (+z forward) to clip space with depth -1..1.
    static Matrix4x4 Perspective(float fovYDegrees, float aspect, float nearPlane, float farPlane);
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float nearPlane, float farPlane);
};

struct Ray {
    Vector3 origin;
    // The constructor normalises it, but assigning the field directly does not.
    Vector3 direction{0, 0, 1}; // unit length
    constexpr Ray() = default;
    Ray(Vector3 o, Vector3 d) : origin(o), direction(d.Normalized()) {}
    // With a unit direction the parameter is a true distance. A ray built from a zero direction
    // stays at its origin.
    constexpr Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

} // namespace engine
