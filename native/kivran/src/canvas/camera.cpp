// The perspective camera, its un-swayed projection basis and the 4 x 4 matrix helpers.
#include "canvas/camera.h"

#include <numbers>

#include "settings.h"

// Matrices are column-major: element (row r, column c) is at index c * 4 + r, so the diagonal sits
// at 0, 5, 10 and 15.
Mat4 mat4_identity() {
  Mat4 m{};
  m[0] = m[5] = m[10] = m[15] = 1.0f;
  return m;
}

// The translation goes in the last column, at indices 12 to 14.
Mat4 mat4_translation(Vec3 t) {
  Mat4 m = mat4_identity();
  m[12] = static_cast<float>(t.x);
  m[13] = static_cast<float>(t.y);
  m[14] = static_cast<float>(t.z);
  return m;
}

Mat4 mat4_mul(const Mat4& a, const Mat4& b) {
  Mat4 r{};
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      float sum = 0.0f;
      // a[k * 4 + i] is a(i, k) and b[j * 4 + k] is b(k, j), so r is the ordinary product a · b.
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + i] * b[j * 4 + k];
      r[j * 4 + i] = sum;
    }
  }
  return r;
}

std::optional<Mat4> mat4_inverse(const Mat4& m) {
  Mat4 inv;
  // Each entry is a signed 3 x 3 cofactor; together they form the adjugate of m.
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];

  // The determinant: the first column of m against its cofactors, accumulated in 64-bit.
  double det = 0.0;
  // Pairs m[0..3] with inv[0], inv[4], inv[8] and inv[12].
  for (int i = 0; i < 4; ++i) det += static_cast<double>(m[i]) * static_cast<double>(inv[i * 4]);
  // Only an exactly zero determinant is refused; a nearly singular matrix is still inverted.
  if (det == 0.0) return std::nullopt;
  Mat4 out;
  // Dividing in double before narrowing keeps the rounding to a single step.
  for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(static_cast<double>(inv[i]) / det);
  return out;
}

Camera Camera::create() {
  Camera c;
  // The aspect stays 1 until the caller sets the real one.
  c.set_aspect(1.0);
  return c;
}

void Camera::set_aspect(double a) {
  aspect = a;
  fov = settings::current().field_of_view;
  // The field of view is read from settings in degrees, and fov * π / 360 is the half-angle. f is
  // its cotangent; for example, 90 degrees gives f = 1.
  const double f = std::tan(std::numbers::pi / 2.0 - fov * std::numbers::pi / 360.0);
  const double nf = near - far;
  projection = Mat4{};
  projection[0] = static_cast<float>(f / aspect);
  projection[5] = static_cast<float>(f);
  // With nf = near - far, depth maps to 0 at distance near and to 1 at distance far. The -1 in
  // index 11 sets w to -z, so the camera looks down -z.
  projection[10] = static_cast<float>(far / nf);
  projection[11] = -1.0f;
  projection[14] = static_cast<float>(near * far / nf);
  // Rebuilt here as well as in look_at, so a change to either matrix keeps the product current.
  viewProjection = mat4_mul(projection, view);
}

void Camera::look_at(Vec3 e, Vec3 target) {
  eye = e;
  // z points from the target back to the eye, so the camera looks down -z.
  Vec3 z = e - target;
  const double zl = length(z);
  z = zl > 0.00001 ? z * (1.0 / zl) : Vec3{};
  // x is horizontal and perpendicular to z. Looking straight up or down, it has zero length and
  // falls back to the zero vector.
  Vec3 x{z.z, 0.0, -z.x};
  const double xl = length(x);
  x = xl > 0.00001 ? x * (1.0 / xl) : Vec3{};
  const Vec3 y = cross(z, x);
  // The columns x, y, z and eye map camera space into the scene; view is their inverse, and a
  // singular basis falls back to identity.
  const Vec3 cols[4] = {x, y, z, e};
  for (int c = 0; c < 4; ++c) {
    cameraToScene[c * 4 + 0] = static_cast<float>(cols[c].x);
    cameraToScene[c * 4 + 1] = static_cast<float>(cols[c].y);
    cameraToScene[c * 4 + 2] = static_cast<float>(cols[c].z);
    cameraToScene[c * 4 + 3] = c == 3 ? 1.0f : 0.0f;
  }
  view = mat4_inverse(cameraToScene).value_or(mat4_identity());
  viewProjection = mat4_mul(projection, view);
}

CameraBasis CameraBasis::create() {
  CameraBasis b;
  // The tangent of half the field of view from settings, the same half-angle Camera::set_aspect
  // uses.
  b.tanHalfFov = std::tan(settings::current().field_of_view * std::numbers::pi / 360.0);
  return b;
}

std::optional<ScreenPoint> CameraBasis::project(Vec3 q) const {
  const Vec3 d = q - eye;
  const double depth = dot(d, forward);
  // Points closer than 0.1 along forward, behind the eye, or with a NaN depth are not projected.
  if (!(depth > 0.1)) return std::nullopt;
  ScreenPoint p;
  p.depth = depth;
  // u runs from 0 at the left edge to 1 at the right, and v runs downward. A point straight ahead
  // lands at (0.5, 0.5).
  p.u = 0.5 + 0.5 * dot(d, right) / (depth * tanHalfFov * aspect);
  p.v = 0.5 - 0.5 * dot(d, up) / (depth * tanHalfFov);
  return p;
}
