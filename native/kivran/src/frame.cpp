// The frame driver's arithmetic (see frame.h).
#include "frame.h"

#include <algorithm>
#include <cmath>

namespace frame {

namespace {
constexpr double fling_stop = 0.01;
constexpr double fling_decay = 3.2;
constexpr double fallback_refresh = 60.0;
constexpr double pacing_margin = 0.001;
constexpr double shortest_wait = 0.002;
constexpr double portal_far = 16.0;
constexpr double portal_span = 14.5;  // the approach runs from 16 down to 1.5 units
// This is the top of the cutoff's log range, so steering_at at s = 0 gives exactly 20000 Hz.
constexpr double ln_cutoff_ceiling = 9.903487552536127;  // ln 20000
constexpr double cutoff_closing_share = 0.85;
constexpr double crossing_cooldown = 0.8;
}  // namespace

double capped_dt(double interval) { return std::min(interval, frame_interval_cap); }

double refresh_interval(std::optional<uint32_t> refresh_millihertz) {
  if (refresh_millihertz) {
    // The rate is rounded to whole hertz: 59940 mHz gives 60 and 1/60 s, 143856 gives 144. Zero,
    // or anything under 500 mHz, rounds to 0 and falls back to 60 Hz.
    double hz = std::round(double(*refresh_millihertz) / 1000.0);
    if (hz > 0) return 1.0 / hz;
  }
  return 1.0 / fallback_refresh;
}

Pacing pace(double interval, double elapsed) {
  // A 1 ms margin is kept for waking. With interval 1/60 (about 0.01667) and elapsed 0.010, wait
  // is about 0.00567 and the loop sleeps; with elapsed 0.014 it is about 0.00167, below 2 ms, so
  // the loop polls.
  double wait = interval - elapsed - pacing_margin;
  if (wait > shortest_wait) return Pacing{false, wait};
  return Pacing{true, 0.0};
}

double next_acquire_after_failure(double started, double finished, double next_acquire) {
  // Only a slow failure backs off: an attempt that took 0.15 s and ended at t = 3 moves the next
  // one to 3.5, while a quick failure keeps next_acquire as it was.
  return finished - started > slow_acquire ? finished + acquire_back_off : next_acquire;
}

void fling(double& position, double& velocity, bool dragging, double dt) {
  if (dragging || std::abs(velocity) < fling_stop) return;
  position += dt * velocity;
  // The decay depends on dt through exp, so two passes of dt/2 slow the velocity as much as one
  // pass of dt.
  velocity *= std::exp(-fling_decay * dt);
}

Steering steering_at(double remaining, double cutoff_floor) {
  // x rises from 0 when 16 or more units remain to 1 at 1.5 units, and s is its smoothstep. At s =
  // 1 the log of the cutoff sits 15% of the way from the floor to ln 20000; with a floor of 200 Hz
  // that is about 400 Hz.
  double x = std::clamp((portal_far - remaining) / portal_span, 0.0, 1.0);
  double s = x * x * (3.0 - 2.0 * x);
  double floor = std::log(cutoff_floor);
  Steering st;
  st.cutoff = std::exp(floor + (1.0 - cutoff_closing_share * s) * (ln_cutoff_ceiling - floor));
  st.whoosh_frequency = 300.0 + 4200.0 * s * s;
  st.whoosh_gain = 0.22 * s * s;
  return st;
}

bool scene_change_trigger(std::string& last_scene_name, double& cooldown, std::string_view scene_name, bool live,
                          double dt) {
  bool trigger = false;
  if (live) {
    // The cooldown is counted down before the compare, so a change on the pass where it reaches
    // zero already triggers.
    cooldown = std::max(cooldown - dt, 0.0);
    if (scene_name != last_scene_name && !last_scene_name.empty() && cooldown == 0.0) {
      trigger = true;
      cooldown = crossing_cooldown;
    }
  }
  // The name is remembered even while the sound isn't live, so a change made while silent never
  // triggers later.
  last_scene_name.assign(scene_name);
  return trigger;
}

// Strictly greater, so the screenshot isn't due at exactly start_time + after; giving up waits a
// further screenshot_give_up seconds.
bool screenshot_due(double now, double start_time, double after) { return now - start_time > after; }

bool screenshot_given_up(double now, double start_time, double after) {
  return now - start_time > after + screenshot_give_up;
}

}  // namespace frame
