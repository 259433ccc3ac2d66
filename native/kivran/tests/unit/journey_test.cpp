// The journey along the looped paths, the camera matrices and the projection basis.
#include <gtest/gtest.h>

#include <cmath>

#include "canvas/camera.h"
#include "canvas/journey.h"

namespace {
const double kLengths[11] = {50, 56, 60, 52, 58, 62, 54, 64, 48, 56, 70};

std::vector<PathSpec> specs() {
  std::vector<PathSpec> out;
  for (int i = 0; i < 11; ++i) {
    out.push_back({1.0 + 0.1 * i, 0.05 * i, kLengths[i], 0.1 * i, 0.6 + 0.05 * i});
  }
  return out;
}

void expect_mat_near(const Mat4& a, const Mat4& b, float tol) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}
}  // namespace

TEST(Journey, StartsAndTotal) {
  Journey j = Journey::create(specs());
  ASSERT_EQ(j.starts.size(), 11u);
  EXPECT_EQ(j.starts[0], 0.0);
  EXPECT_EQ(j.starts[1], 50.0);
  EXPECT_EQ(j.starts[2], 106.0);
  double sum = 0;
  for (double l : kLengths) sum += l;
  EXPECT_EQ(j.total, sum);
  // create() updates once at distance 0 with snapping.
  EXPECT_EQ(j.position, 0.0);
  EXPECT_EQ(j.segment, 0u);
  EXPECT_NEAR(j.eye.y, 1.15, 1e-12);
  EXPECT_EQ(j.look, j.lookRaw);
}

TEST(Journey, SegmentAt) {
  Journey j = Journey::create(specs());
  struct Case {
    double x;
    size_t index;
    double start;
  } cases[] = {
      {49.95, 1, 50.0},                 // within the 0.08 lead of scene 1
      {49.9, 0, 0.0},                   // just outside it
      {0.0, 0, 0.0},
      {j.total + 1.0, 0, j.total},      // second loop
      {-1.0, 10, -kLengths[10]},        // scrolled back into the last scene of the previous loop
      {106.0 - 0.08, 2, 106.0},         // exactly at the lead
  };
  for (const auto& c : cases) {
    Segment s = j.segment_at(c.x);
    EXPECT_EQ(s.index, c.index) << c.x;
    EXPECT_DOUBLE_EQ(s.start, c.start) << c.x;
  }
}

TEST(Journey, LoopWrapKeepsSceneCoordinates) {
  Journey j = Journey::create(specs());
  j.update(j.total + 1.0, 0.0, 0.0, 0.0, true);
  EXPECT_EQ(j.segment, 0u);
  EXPECT_DOUBLE_EQ(j.segmentBase, j.total);
  Vec3 wrapped = j.eye;
  j.update(1.0, 0.0, 0.0, 0.0, true);
  EXPECT_NEAR(wrapped.z, -1.0, 1e-9);
  EXPECT_NEAR(wrapped.x, j.eye.x, 1e-9);
  EXPECT_NEAR(wrapped.y, j.eye.y, 1e-12);

  j.update(-1.0, 0.0, 0.0, 0.0, true);
  EXPECT_EQ(j.segment, 10u);
  EXPECT_DOUBLE_EQ(j.segmentBase, -kLengths[10]);
  EXPECT_NEAR(j.eye.z, -(kLengths[10] - 1.0), 1e-9);
}

TEST(Journey, SampleVanishesAtBothEndsOfEveryScene) {
  Journey j = Journey::create(specs());
  for (size_t i = 0; i < 11; ++i) {
    j.update(j.starts[i] + 1.0, 0.0, 0.0, 0.0, true);
    EXPECT_NEAR(j.sample(j.starts[i]).x, 0.0, 1e-12) << i;
    // The end of scene i lies within the lead of scene i + 1, whose start it is.
    EXPECT_NEAR(j.sample(j.starts[i] + kLengths[i] - 0.1).x, 0.0, 0.05) << i;
    EXPECT_NEAR(j.sample(j.starts[i] + kLengths[i]).x, 0.0, 1e-12) << i;
  }
  // Mid-scene the sway is real, and z runs from the stored segment base.
  j.update(20.0, 0.0, 0.0, 0.0, true);
  Vec3 p = j.sample(20.0);
  EXPECT_NEAR(p.x, 1.0 * std::pow(std::sin(M_PI * 0.4), 2) * std::sin(2 * M_PI * 0.4 * 0.6), 1e-12);
  EXPECT_DOUBLE_EQ(p.z, -20.0);
}

TEST(Journey, LookAheadIntoNextScene) {
  Journey j = Journey::create(specs());
  // 6 units ahead of 47 lies in scene 1 (lookHeight 0.1, height 0.05).
  j.update(47.0, 0.0, 0.0, 0.0, true);
  EXPECT_EQ(j.segment, 0u);
  Vec3 ahead = j.sample(53.0);
  EXPECT_DOUBLE_EQ(ahead.z, -53.0);  // continues scene 0's coordinates beyond -length
  EXPECT_NEAR(ahead.y, 1.15 + 0.05, 1e-12);
  EXPECT_NEAR(j.lookRaw.y, ahead.y + 0.1 - j.eye.y, 1e-12);
  EXPECT_NEAR(j.lookRaw.z, -6.0, 1e-12);
  // The pointer steers sideways and, at 0.6 of that, vertically.
  Vec3 before = j.lookRaw;
  j.update(47.0, 0.0, 1.0, 1.0, true);
  EXPECT_NEAR(j.lookRaw.x - before.x, 6.0 * 0.06, 1e-12);
  EXPECT_NEAR(j.lookRaw.y - before.y, 0.6 * 6.0 * 0.06, 1e-12);
}

TEST(Journey, SmoothingFollowsTheTarget) {
  Journey j = Journey::create(specs());
  j.update(10.0, 0.1, 0.0, 0.0, false);
  EXPECT_NEAR(j.position, 10.0 * (1.0 - std::exp(-0.4)), 1e-12);
  // dt 0 moves nothing.
  double p = j.position;
  Vec3 look = j.look;
  j.update(30.0, 0.0, 1.0, 1.0, false);
  EXPECT_EQ(j.position, p);
  EXPECT_EQ(j.look, look);
}

TEST(Journey, PortalApproach) {
  Journey j = Journey::create(specs());
  std::vector<std::string_view> names = {"Cave", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"};
  struct Case {
    double rem, a;
  } cases[] = {{20.0, 0.0}, {16.0, 0.0}, {1.5, 1.0}, {0.5, 1.0}, {8.75, 0.5}};
  for (const auto& c : cases) {
    j.update(50.0 - c.rem, 0.0, 0.0, 0.0, true);
    PortalApproach p = j.portal_approach(names);
    EXPECT_EQ(p.name, "Cave");
    EXPECT_NEAR(p.approach, c.a, 1e-12) << c.rem;
    EXPECT_NEAR(p.approach85, 0.85 * c.a, 1e-12) << c.rem;
  }
}

TEST(Camera, ProjectionNumbers) {
  Camera c = Camera::create();
  c.set_aspect(2.0);
  EXPECT_EQ(c.projection[0], static_cast<float>(1.0722534602547793));
  EXPECT_EQ(c.projection[5], static_cast<float>(2.1445069205095586));
  EXPECT_EQ(c.projection[10], static_cast<float>(-1.0000500025001249));
  EXPECT_EQ(c.projection[11], -1.0f);
  EXPECT_EQ(c.projection[14], static_cast<float>(-0.05000250012500625));
  EXPECT_EQ(c.projection[15], 0.0f);
  for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13}) EXPECT_EQ(c.projection[i], 0.0f) << i;
  EXPECT_EQ(c.viewProjection, c.projection);  // identity view
}

TEST(Camera, LookAtBuildsAnInvertibleFrame) {
  Camera c = Camera::create();
  c.set_aspect(1.5);
  c.look_at({1, 2, 3}, {1, 2, -7});
  // Looking along -z from (1, 2, 3): the view is a plain translation.
  expect_mat_near(c.view, mat4_translation({-1, -2, -3}), 1e-6f);
  expect_mat_near(mat4_mul(c.view, c.cameraToScene), mat4_identity(), 1e-6f);
  expect_mat_near(c.viewProjection, mat4_mul(c.projection, c.view), 0.0f);

  c.look_at({0, 0, 0}, {1, 0, 0});  // looking along +x: camera back is -x, right is +z
  EXPECT_NEAR(c.cameraToScene[8], -1.0f, 1e-6f);
  EXPECT_NEAR(c.cameraToScene[2], 1.0f, 1e-6f);
  EXPECT_NEAR(c.cameraToScene[5], 1.0f, 1e-6f);
}

TEST(Camera, LookAtItselfIsSingular) {
  Camera c = Camera::create();
  c.look_at({2, 3, 4}, {2, 3, 4});
  EXPECT_EQ(c.view, mat4_identity());
  for (int i = 0; i < 12; ++i) EXPECT_EQ(c.cameraToScene[i], 0.0f) << i;
  EXPECT_EQ(c.cameraToScene[12], 2.0f);
  EXPECT_EQ(c.eye, (Vec3{2, 3, 4}));
}

TEST(Mat4, InverseAndProduct) {
  // A scale, a rotation about y and a translation.
  Mat4 s = mat4_identity();
  s[0] = 2.0f;
  s[5] = 0.5f;
  s[10] = 4.0f;
  Mat4 r = mat4_identity();
  r[0] = 0.0f;
  r[2] = -1.0f;
  r[8] = 1.0f;
  r[10] = 0.0f;
  Mat4 m = mat4_mul(mat4_translation({3, -2, 5}), mat4_mul(r, s));
  // Column j of a x b is the sum of a's columns weighted by b's column j.
  EXPECT_EQ(m[12], 3.0f);
  EXPECT_EQ(m[8], 4.0f);  // r's column 2 (1, 0, 0) scaled by 4
  auto inv = mat4_inverse(m);
  ASSERT_TRUE(inv.has_value());
  expect_mat_near(mat4_mul(*inv, m), mat4_identity(), 1e-6f);
  expect_mat_near(mat4_mul(m, *inv), mat4_identity(), 1e-6f);

  Mat4 singular = mat4_identity();
  singular[10] = 0.0f;
  EXPECT_FALSE(mat4_inverse(singular).has_value());
  EXPECT_FALSE(mat4_inverse(Mat4{}).has_value());
}

TEST(CameraBasis, ProjectNeedsMoreThanATenthInFront) {
  CameraBasis b = CameraBasis::create();
  EXPECT_DOUBLE_EQ(b.tanHalfFov, std::tan(50.0 * M_PI / 360.0));
  EXPECT_FALSE(b.project({0, 0, -0.1}).has_value());
  EXPECT_FALSE(b.project({0, 0, 1}).has_value());
  auto p = b.project({0, 0, -0.1000001});
  ASSERT_TRUE(p.has_value());
  EXPECT_DOUBLE_EQ(p->u, 0.5);
  EXPECT_DOUBLE_EQ(p->v, 0.5);
  // A point on the top-right corner of the view at depth 2.
  b.aspect = 2.0;
  double h = 2.0 * b.tanHalfFov;
  p = b.project({2.0 * h, h, -2});
  ASSERT_TRUE(p.has_value());
  EXPECT_NEAR(p->u, 1.0, 1e-12);
  EXPECT_NEAR(p->v, 0.0, 1e-12);
  EXPECT_DOUBLE_EQ(p->depth, 2.0);
}

TEST(UpdateCamera, SwayMovesTheCameraButNotTheBasis) {
  Journey j = Journey::create(specs());
  j.update(20.0, 0.0, 0.0, 0.0, true);
  Camera c = Camera::create();
  c.set_aspect(16.0 / 9.0);
  CameraBasis b = CameraBasis::create();
  update_camera(c, b, j, 1.0, 7.0);
  const double A = 0.045;
  Vec3 sway{A * std::sin(0.31 * 7) + 0.3 * A * std::sin(0.83 * 7), 0.6 * A * std::sin(0.47 * 7 + 1.3), 0};
  EXPECT_NEAR(c.eye.x, j.eye.x + sway.x, 1e-12);
  EXPECT_NEAR(c.eye.y, j.eye.y + sway.y, 1e-12);
  EXPECT_EQ(b.eye, j.eye);
  EXPECT_DOUBLE_EQ(b.aspect, 16.0 / 9.0);
  EXPECT_NEAR(length(b.forward), 1.0, 1e-12);
  EXPECT_NEAR(length(b.right), 1.0, 1e-12);
  EXPECT_EQ(b.right.y, 0.0);
  EXPECT_NEAR(dot(b.right, b.forward), 0.0, 1e-12);
  Vec3 up = cross(b.right, b.forward);
  EXPECT_EQ(b.up, up);
  EXPECT_GT(b.up.y, 0.0);

  // Without motion there is no sway: the camera stands on the journey's eye.
  update_camera(c, b, j, 0.0, 7.0);
  EXPECT_NEAR(c.eye.x, j.eye.x, 1e-12);
  // A zero look leaves forward and right unchanged.
  Vec3 f = b.forward, r = b.right;
  j.look = {};
  update_camera(c, b, j, 0.0, 7.0);
  EXPECT_EQ(b.forward, f);
  EXPECT_EQ(b.right, r);
}
