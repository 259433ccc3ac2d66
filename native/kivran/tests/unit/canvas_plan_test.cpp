// The canvas's per-frame arithmetic: sizes, residency, portal state, clip, light, key, schedule.
#include <gtest/gtest.h>

#include <cmath>

#include "canvas/canvas_plan.h"

using namespace canvas;

TEST(CanvasPlan, InternalSizeIsCappedThenScaled) {
  struct Case {
    uint32_t w, h;
    double scale;
    uint32_t ww, wh, iw, ih;
  } cases[] = {
      {0, 0, 1.0, 1, 1, 1, 1},
      {3840, 2160, 1.0, 3840, 2160, 2560, 1440},
      {1280, 720, 1.0, 1280, 720, 1280, 720},
      {1280, 720, 0.5, 1280, 720, 640, 360},
      {160, 90, 0.6, 160, 90, 96, 54},
      {1, 1, 0.01, 1, 1, 1, 1},
  };
  for (const auto& c : cases) {
    InternalSize s = internal_size(c.w, c.h, c.scale);
    EXPECT_EQ(s.windowWidth, c.ww);
    EXPECT_EQ(s.windowHeight, c.wh);
    EXPECT_EQ(s.width, c.iw) << c.w << "x" << c.h;
    EXPECT_EQ(s.height, c.ih);
  }
}

// The portal's presence rises as fewer than 44 units remain (already above 0 at 43.9) and is full
// by 30; its opening starts below 26 and is full by 8, so 17, halfway between 26 and 8, gives 0.5.
TEST(CanvasPlan, PortalOpensAndArrives) {
  struct Case {
    double rem, open, presence;
  } cases[] = {
      {60, 0, 0}, {44, 0, 0}, {30, 0, 1}, {26, 0, 1}, {17, 0.5, 1}, {8, 1, 1}, {0, 1, 1},
  };
  for (const auto& c : cases) {
    PortalState p = portal_state(c.rem);
    EXPECT_NEAR(p.open, c.open, 1e-12) << c.rem;
    EXPECT_NEAR(p.presence, c.presence, 1e-12) << c.rem;
  }
  EXPECT_GT(portal_state(43.9).presence, 0.0);
}

// Both tests are strict: 8 % of a 50-unit scene is 4, so only a point past 104 qualifies, and a
// scene's remaining length must be below 44, the same distance at which portal presence begins.
TEST(CanvasPlan, NextScenePreparesPastEightPercentOrNearThePortal) {
  EXPECT_FALSE(want_next(100.0 + 4.0, 100.0, 50.0));  // 8 % exactly, 46 units left
  EXPECT_TRUE(want_next(100.0 + 4.0 + 1e-9, 100.0, 50.0));
  EXPECT_TRUE(want_next(100.0, 100.0, 43.0));  // a short scene: the portal is near from the start
  EXPECT_FALSE(want_next(100.0, 100.0, 44.0));
}

// Indices wrap around the 11 scenes, so scene 0 is the next after 10 and scene 10 the previous
// before 0; the current scene is Complete, the next one Step only when it is wanted, the previous
// one Keep, and anything further off is Release.
TEST(CanvasPlan, ResidencyKeepsCurrentNextAndPrevious) {
  const size_t n = 11;
  struct Case {
    size_t i, cur;
    bool wantNext;
    Residency want;
  } cases[] = {
      {3, 3, false, Residency::Complete}, {4, 3, true, Residency::Step},   {4, 3, false, Residency::Keep},
      {2, 3, true, Residency::Keep},      {5, 3, true, Residency::Release}, {0, 10, true, Residency::Step},
      {10, 0, false, Residency::Keep},    {9, 0, false, Residency::Release},
  };
  for (const auto& c : cases) EXPECT_EQ(residency(c.i, c.cur, n, c.wantNext), c.want) << c.i << " " << c.cur;
}

namespace {
CameraBasis basis_at(Vec3 eye) {
  CameraBasis b = CameraBasis::create();
  b.aspect = 16.0 / 9.0;
  b.eye = eye;
  return b;
}
}  // namespace

TEST(CanvasPlan, ClipFramesThePortalWithAMargin) {
  CameraBasis b = basis_at({0.0, 1.15, 0.0});
  auto clip = portal_clip(b, {0.0, 0.0, -20.0}, 1.15, 3.4);
  ASSERT_TRUE(clip);
  // Symmetric about the view's centre line, with the 0.04 margin on every side.
  EXPECT_NEAR((*clip)[0], -(*clip)[2], 1e-12);
  // The expected edges come from the portal's half width and its top (3.4 minus the 1.15 eye
  // height) seen 20 units ahead, each then widened by the 0.04 margin.
  double hw = 0.5 * 1.15 / (20.0 * b.tanHalfFov * b.aspect) * 2.0;
  EXPECT_NEAR((*clip)[2], hw + 0.04, 1e-12);
  double top = 2.0 * 0.5 * (3.4 - 1.15) / (20.0 * b.tanHalfFov);
  EXPECT_NEAR((*clip)[3], top + 0.04, 1e-12);
  // A corner 0.1 or less in front of the eye: no clip.
  EXPECT_FALSE(portal_clip(basis_at({0.0, 1.15, -19.95}), {0.0, 0.0, -20.0}, 1.15, 3.4));
  // 0.15 units ahead clears the 0.1 limit that the eye at 0.05 ahead falls under.
  EXPECT_TRUE(portal_clip(basis_at({0.0, 1.15, -19.85}), {0.0, 0.0, -20.0}, 1.15, 3.4));
}

TEST(CanvasPlan, LightFromSunAndPortal) {
  CameraBasis b = basis_at({0.0, 1.15, 0.0});
  LightInput none;
  none.length = 50.0;
  none.pos = 10.0;
  none.fade = 1.0;
  none.shaftStrength = 0.35;
  Light dark = light_and_shafts(b, none);
  EXPECT_EQ(dark.position, (std::array<double, 2>{0.5, 0.5}));
  EXPECT_EQ(dark.shafts, 0.0);

  LightInput sun = none;
  sun.sunPosition = Vec3{0.0, 1.15, -200.0};  // dead ahead: the screen centre
  sun.sunStrength = 0.4;
  Light s = light_and_shafts(b, sun);
  EXPECT_NEAR(s.position[0], 0.5, 1e-12);
  EXPECT_NEAR(s.position[1], 0.5, 1e-12);
  EXPECT_NEAR(s.shafts, 0.4 * 0.35, 1e-12);  // 10 units inside: edge 1

  LightInput near_start = sun;
  near_start.pos = 1.25;  // half of 2.5: edge = ss(0.5) = 0.5
  EXPECT_NEAR(light_and_shafts(b, near_start).shafts, 0.4 * 0.35 * 0.5, 1e-12);

  // A fully present portal takes over from the sun: p = 1 removes the sun term.
  LightInput portal = sun;
  portal.hasPortal = true;
  portal.presence = 1.0;
  portal.open = 0.5;
  portal.length = 30.0;
  portal.pos = 10.0;
  // With presence 1 the light position is the projection of the point 1.7 high at the scene's far
  // end, z = -length.
  Light q = light_and_shafts(b, portal);
  auto pp = b.project({0.0, 1.7, -30.0});
  ASSERT_TRUE(pp);
  EXPECT_NEAR(q.position[0], pp->u, 1e-12);
  EXPECT_NEAR(q.position[1], pp->v, 1e-12);
  EXPECT_NEAR(q.shafts, 0.7 * 0.35, 1e-12);

  // A sun behind the camera gives no light.
  LightInput behind = none;
  // z = +50 lies behind the camera, so there is nothing to project and the shafts stay 0.
  behind.sunPosition = Vec3{0.0, 1.0, 50.0};
  behind.sunStrength = 1.0;
  EXPECT_EQ(light_and_shafts(b, behind).shafts, 0.0);
}

// A zero-width edge still gives the full factor, and a point far enough outside drops to 0.
TEST(CanvasPlan, EdgeFactor) {
  EXPECT_EQ(edge_factor(0.5, 0.5), 1.0);
  EXPECT_EQ(edge_factor(1.0, 0.0), 1.0);
  EXPECT_NEAR(edge_factor(1.2, 0.5), 0.5, 1e-12);
  EXPECT_EQ(edge_factor(-0.4, 0.5), 0.0);
}

TEST(CanvasPlan, KeyAndBoundary) {
  // The key stays at the first value from 3 upward, reaches the second by 0.08, and 1.54 lies
  // where the blend is halfway: 1.3.
  EXPECT_EQ(blended_key(1.0, 1.6, 10.0), 1.0);
  EXPECT_EQ(blended_key(1.0, 1.6, 3.0), 1.0);
  EXPECT_NEAR(blended_key(1.0, 1.6, 0.08), 1.6, 1e-12);
  EXPECT_NEAR(blended_key(1.0, 1.6, 1.54), 1.3, 1e-12);
  // The boundary weight is 1 at the scene's start, 0 ten units in, and back to 0.5 at 48.75, 1.25
  // before the end of a 50-unit scene.
  EXPECT_EQ(boundary(100.0, 100.0, 50.0), 1.0);
  EXPECT_EQ(boundary(110.0, 100.0, 50.0), 0.0);
  EXPECT_NEAR(boundary(148.75, 100.0, 50.0), 0.5, 1e-12);
}

TEST(CanvasPlan, CaptureSchedule) {
  struct Case {
    double seconds;
    uint64_t frames, tail;
  } cases[] = {{0.0, 1, 1}, {3.0, 180, 60}, {0.5, 30, 30}, {-1.0, 1, 1}, {std::nan(""), 1, 1}, {1.0 / 120, 1, 1}};
  for (const auto& c : cases) {
    CaptureSchedule s = capture_schedule(c.seconds);
    EXPECT_EQ(s.frames, c.frames) << c.seconds;
    EXPECT_EQ(s.tail, c.tail);
  }
  PointerScript script{{-0.6, -0.15}, {0.35, -0.05}, PointerMode::Sweep};
  CaptureSchedule s = capture_schedule(3.0);
  // The pointer holds at `from` until the tail begins at frame 120, then moves by (k − 120) / 60
  // of the way toward `to`, so frame 150 is halfway.
  EXPECT_EQ(script_position(script, s, 0), script.from);
  EXPECT_EQ(script_position(script, s, 120), script.from);
  auto last = script_position(script, s, 179);
  EXPECT_NEAR(last[0], -0.6 + 0.95 * 59.0 / 60.0, 1e-12);  // never quite reaches `to`
  auto mid = script_position(script, s, 150);
  EXPECT_NEAR(mid[1], -0.15 + 0.1 * 30.0 / 60.0, 1e-12);
}
