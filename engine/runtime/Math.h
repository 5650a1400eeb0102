#pragma once
// Plain value types for placing scene objects: a position and a rotation
// (unit quaternion). Any thread.

#include <cmath>

namespace qel::engine {

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    bool operator==(const Vector3&) const = default;
    static Vector3 Zero() { return {}; }
};

struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    static Quaternion Identity() { return {}; }
    // A rotation of `degrees` about a unit axis.
    static Quaternion AngleAxis(float degrees, const Vector3& axis) {
        const float half = degrees * 3.14159265358979f / 360.0f;
        const float s = std::sin(half);
        return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
    }
    Quaternion Inverse() const { return {-x, -y, -z, w}; }  // unit quaternions only
    Quaternion operator*(const Quaternion& q) const {
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
                w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    Vector3 operator*(const Vector3& v) const {
        const Quaternion p{v.x, v.y, v.z, 0.0f};
        const Quaternion r = *this * p * Inverse();
        return {r.x, r.y, r.z};
    }
    bool operator==(const Quaternion&) const = default;
};

}  // namespace qel::engine
