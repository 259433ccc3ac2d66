// The frame driver's arithmetic: the capped frame step, pacing to the monitor's refresh, the
// acquire back-off, the fling, the steering of the sound by the portal approach and the chord
// triggers on a change of scene. The App's about-to-wait pass (app.cpp) is built from these.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace frame {

inline constexpr double frame_interval_cap = 0.1;
inline constexpr double hidden_retry = 0.1;
inline constexpr double no_frame_retry = 0.033;
inline constexpr double slow_acquire = 0.1;
inline constexpr double acquire_back_off = 0.5;
inline constexpr double journey_lead = 2.0;
inline constexpr double screenshot_give_up = 10.0;
inline constexpr double trigger_lead = 0.01;

// The step handed to the interface, the canvas and the steering for a pass `interval` after the last.
double capped_dt(double interval);

// One refresh interval of a monitor reporting `refresh_millihertz`: 1 / round(rate / 1000) when
// that is a usable rate, else 1/60.
double refresh_interval(std::optional<uint32_t> refresh_millihertz);

// What the loop does after a drawn frame that began `elapsed` seconds ago.
struct Pacing {
  bool poll = true;   // true: run the next pass at once
  double wait = 0.0;  // seconds to wait from now (when not polling)
};
Pacing pace(double refresh_interval, double elapsed);

// The earliest time of the next acquire after one that failed: an attempt that took longer than
// `slow_acquire` holds further attempts off for `acquire_back_off`.
double next_acquire_after_failure(double started, double finished, double next_acquire);

// Advances a released fling by one pass: the position moves by dt x velocity and the velocity
// decays by e^(-3.2 dt), only while not dragging and while |velocity| is at least 0.01.
void fling(double& position, double& velocity, bool dragging, double dt);

// The sound for a camera `remaining` journey units before the current scene's portal.
struct Steering {
  double cutoff = 20000.0;         // low-pass cutoff of the music, Hz
  double whoosh_frequency = 300.0;  // Hz
  double whoosh_gain = 0.0;
};
Steering steering_at(double remaining, double cutoff_floor);

// Chord triggers on a change of scene. Returns true when a trigger is due this pass; updates the
// remembered scene name and the cooldown. Only a live sound counts down and triggers; the first
// name seen never triggers.
bool scene_change_trigger(std::string& last_scene_name, double& cooldown, std::string_view scene_name, bool live,
                          double dt);

// Whether the screenshot is due at `now`, and whether waiting for it has gone on too long.
bool screenshot_due(double now, double start_time, double after);
bool screenshot_given_up(double now, double start_time, double after);

}  // namespace frame
