// The built-in tuning values of the whole piece. Nothing writes them while the program runs;
// every reader asks settings::current() for a copy at the point of use.
#pragma once
#include <cstdint>

// The defaults are fixed at their initializers. Paired bounds keep min below max: focus 3 to 18,
// spectrum -92 to -24 dB (a 68 dB span), final 0.35 to 2.2. Attack values exceed their matching
// release values in every pair: band, envelope and spectrum.
struct Settings {
  double aperture_scale = 0.0025;
  double focus_max = 18.0;
  double focus_min = 3.0;
  double focus_rate = 2.5;
  double field_of_view = 50.0;
  double camera_height = 1.15;
  double look_ahead = 6.0;
  double pointer_look = 0.06;
  double follow_rate = 4.0;
  double look_rate = 3.0;
  double band_attack = 18.0;
  double band_release = 5.0;
  double envelope_attack = 28.0;
  double envelope_release = 2.5;
  double energy_baseline_time = 2.5;
  double envelope_width = 0.18;
  double envelope_offset = 0.15;
  double spectrum_max_db = -24.0;
  double spectrum_min_db = -92.0;
  double portal_cutoff_floor = 700.0;
  double peak_floor = 0.35;
  double onset_min_interval = 0.12;
  double kick_min_interval = 0.2;
  double kick_threshold = 0.8;
  double onset_half_life = 0.14;
  double onset_threshold = 1.5;
  double peak_half_life = 8.0;
  double sensitivity = 1.0;
  double spectrum_attack = 40.0;
  double spectrum_release = 8.0;
  double audio_volume = 0.9;
  double scroll_distance = 13.0;
  double particle_size_scale = 1.5;
  double pointer_direction_w = 0.09;
  double pointer_drag_scale = 1.0;
  double wake_strength_scale = 1.0;
  double aberration = 0.004;
  double bloom_strength = 0.75;
  double bloom_radius = 1.0;
  double bloom_threshold = 0.6;
  double exposure_envelope = 0.1;
  double exposure = 1.0;
  double grain = 0.045;
  double key_scale = 0.07;
  double final_maximum = 2.2;
  double final_minimum = 0.35;
  double vignette = 0.5;
  double shaft_strength = 0.35;
  double target_fps = 55.0;
  double min_render_scale = 0.6;
  bool adaptive_scale = true;
  double fluid_strength = 0.3;
  double fluid_curl = 11.0;
  double pressure_scale = 0.8;
  double displacement_drag = 1.0;
  double displacement_decay = 1.1;
  double pointer_smoothing = 25.0;
  double splat_force = 1.25;
  double dye_dissipation = 0.9;
  double velocity_dissipation = 1.2;
  double splat_radius = 0.056;
  double chromatic = 0.7;
  double light_angle = 125.0;
  double refraction = 2.62;
  double ripple = 2.67;
  double shading = 0.15;
  double shininess = 120.0;
  double specular = 1.5;
  double surface = 1.0;
  // Counts and resolutions are unsigned integers; all other tuning values are doubles, apart from
  // the switches.
  uint32_t pressure_iterations = 20;
  uint32_t fluid_resolution = 256;
  bool fluid_enabled = true;
  bool fluid_dye = false;

  // The defaulted comparison checks every field in order. Doubles are compared exactly, so two
  // copies from settings::current() are always equal.
  bool operator==(const Settings&) const = default;
};

namespace settings {
// A copy of the built-in record; every call yields the same values.
Settings current();
}  // namespace settings
