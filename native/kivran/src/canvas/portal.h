// The portal at a scene's far end: a particle swarm outlining an opening and a view quad through
// which the next scene's render target shows.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "canvas/camera.h"
#include "canvas/particles.h"
#include "gpu/handle.h"
#include "gpu/target.h"
#include "gpu/uniforms.h"

struct PortalShape {
  double slope;  // half width = open x slope + base
  double base;
  float height;
  float round;  // uRound
  float shape;  // uShape
  float sizeZ;  // uSize z
  float sizeW;  // uSize w
};

// The shape row of a portal kind (0, 1 or 2; other kinds use row 1).
const PortalShape& portal_shape(uint8_t kind);
// Half width of the opening for an openness, as the 32-bit value the shaders receive.
float portal_half_width(uint8_t kind, double open);

inline constexpr uint32_t kPortalParticles = 32768;

struct Portal {
  Particles particles;
  gpu::UniformBuffer viewUniforms;
  gpu::Sampler sampler;
  Vec3 anchor{};
  Rgb glow{};
  std::array<Rgb, 5> colors{};
  double open = 0.0;
  double presence = 0.0;
  uint64_t cachedTargetId = 0;
  gpu::BindGroup cachedBindGroup;  // empty until the first active update
  bool active = false;
  uint8_t kind = 1;

  static Portal create(const SharedPipelines& shared, Vec3 anchor, Rgb glow, std::string_view labelBase,
                       const std::array<Rgb, 5>& colors, uint8_t kind, WGPUTextureView fluidView,
                       WGPUTextureView spectrumView);
  void update(double envelope, const gpu::RenderTarget* next, double open, double presence, double time,
              const SharedPipelines& shared);
  // uCenter, uOpen, uPresence, uShape, uSize in a new set.
  gpu::UniformSet particle_uniforms() const;
  // The same fields appended to an existing set (no allocation once the set has grown).
  void append_particle_uniforms(gpu::UniformSet& set) const;
  void draw(WGPURenderPassEncoder pass, const SharedPipelines& shared, const Camera& camera, const Mat4& model,
            float width, float height);
};
