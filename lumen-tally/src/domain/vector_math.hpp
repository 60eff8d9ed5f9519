#pragma once
// Single-precision vector arithmetic for the field geometry and the ball-flight
// prediction. Every operation is evaluated in a fixed order (x, then y, then z)
// so results are reproducible bit for bit; nothing here is fused or reordered.

#include <cmath>

#include "trovine/attribute_value.hpp"

namespace lumen_tally::vec {

using trovine::Vector3f;

inline Vector3f add(const Vector3f& a, const Vector3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3f sub(const Vector3f& a, const Vector3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3f scale(const Vector3f& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline Vector3f neg(const Vector3f& a) { return {-a.x, -a.y, -a.z}; }
inline float dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3f cross(const Vector3f& a, const Vector3f& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length_squared(const Vector3f& a) { return dot(a, a); }
inline float length(const Vector3f& a) { return std::sqrt(length_squared(a)); }
inline float distance(const Vector3f& a, const Vector3f& b) { return length(sub(a, b)); }
inline bool is_finite(const Vector3f& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// a + (b − a)·t, per coordinate.
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }
inline Vector3f lerp(const Vector3f& a, const Vector3f& b, float t) {
  return {lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.z, b.z, t)};
}

// Scales the vector to the given length when it is longer (a zero or
// non-finite length leaves it as it is).
inline Vector3f cap_length(const Vector3f& a, float max_length) {
  const float len = length(a);
  if (len > max_length) return scale(a, max_length / len);
  return a;
}

}  // namespace lumen_tally::vec
