// The numbers the composite derives each frame or on resize: bloom level sizes, the exposure
// ping-pong and adaptation rate, and the light direction of the final grade.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// Sizes of the bloom levels for an internal image of w x h: one to six levels, each half the
// previous one, starting at half the image.
std::vector<std::array<uint32_t, 2>> bloom_level_sizes(uint32_t w, uint32_t h);

// Which exposure target a frame reads as its previous exposure and which one it writes.
struct ExposureTurn {
  uint32_t read;
  uint32_t write;
};
ExposureTurn exposure_turn(uint64_t frame);

// Blend factor toward the newly metered exposure: 1 takes it at once (first frame, capture).
float exposure_adaptation(double dt, bool first, bool capture);

// The texture-coordinate rectangle (min u, min v, max u, max v; v downward) of a clip rectangle
// in device coordinates (min x, min y, max x, max y), kept within the image; the whole image
// without a clip.
std::array<double, 4> clip_texture_rect(const std::optional<std::array<double, 4>>& clip);

// Unit direction toward the light for the surface shading, from an angle in degrees.
std::array<double, 4> light_direction(double degrees);
