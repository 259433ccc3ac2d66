// The camera the scenes draw with: small vector and matrix helpers, the perspective camera and
// the plain un-swayed basis used to project points onto the screen and to cast pointer rays.
#pragma once
#include <array>
#include <cmath>
#include <optional>

struct Vec3 {
  double x = 0.0, y = 0.0, z = 0.0;

  friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
  friend Vec3 operator*(double s, Vec3 a) { return a * s; }
  bool operator==(const Vec3&) const = default;
};

inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double length(Vec3 a) { return std::sqrt(dot(a, a)); }

// 4 x 4 matrix of 32-bit floats, column-major: element (row r, column c) is m[c * 4 + r].
using Mat4 = std::array<float, 16>;

Mat4 mat4_identity();
// Translation by t, stored as 32-bit floats.
Mat4 mat4_translation(Vec3 t);
// a x b, column j of the result is the sum over k of (column k of a) x b[j][k], in 32-bit.
Mat4 mat4_mul(const Mat4& a, const Mat4& b);
// The adjugate inverse; none when the determinant is exactly 0.
std::optional<Mat4> mat4_inverse(const Mat4& m);

struct Camera {
  Mat4 projection{};
  Mat4 viewProjection{};
  Mat4 view = mat4_identity();
  Mat4 cameraToScene = mat4_identity();
  double aspect = 1.0;
  double far = 1000.0;
  double fov = 50.0;
  double near = 0.05;
  Vec3 eye{};

  // A camera as set_aspect(1.0) leaves it: identity view, eye at the origin.
  static Camera create();
  void set_aspect(double aspect);
  void look_at(Vec3 eye, Vec3 target);
};

struct ScreenPoint {
  double depth = 0.0;
  double u = 0.0;  // 0 at the left edge, 1 at the right
  double v = 0.0;  // 0 at the top edge, 1 at the bottom
};

struct CameraBasis {
  double aspect = 1.0;
  Vec3 forward{0.0, 0.0, -1.0};
  Vec3 eye{};
  Vec3 right{1.0, 0.0, 0.0};
  double tanHalfFov = 0.0;
  Vec3 up{0.0, 1.0, 0.0};

  // The canvas's starting basis: tanHalfFov from the field-of-view setting.
  static CameraBasis create();
  // Depth and screen position of q, or none unless q lies more than 0.1 in front of the eye.
  std::optional<ScreenPoint> project(Vec3 q) const;
};
