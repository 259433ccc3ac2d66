// The portal at a scene's far end: its shape table, swarm, view quad and bind-group cache.
#include "canvas/portal.h"

#include "gpu/resources.h"

namespace {
// Rows follow PortalShape's fields (slope, base, height, round, shape, sizeZ, sizeW), and the row
// index is the portal kind.
const PortalShape kShapes[3] = {
    {1.28, 0.02, 1.3f, 1.0f, 1.0f, 0.5f, 1.3f},
    {1.138, 0.012, 3.4f, 0.0f, 0.0f, 1.1f, 1.15f},
    {1.138, 0.012, 3.0f, 0.0f, 2.0f, 0.3f, 1.15f},
};

void write_f32(gpu::UniformBuffer& u, std::string_view name, double v) {
  const float f = static_cast<float>(v);
  u.write(name, &f, sizeof f);
}
}  // namespace

// Kinds above 2 fall back to row 1; for example, kind 7 uses the same row as kind 1.
const PortalShape& portal_shape(uint8_t kind) { return kShapes[kind < 3 ? kind : 1]; }

// Linear in openness. Kind 0 at open 0.5 gives 0.5 x 1.28 + 0.02 = 0.66, and kind 1 fully open
// gives 1.15.
float portal_half_width(uint8_t kind, double open) {
  const PortalShape& s = portal_shape(kind);
  return static_cast<float>(open * s.slope + s.base);
}

Portal Portal::create(const SharedPipelines& shared, Vec3 anchor, Rgb glow, std::string_view labelBase,
                      const std::array<Rgb, 5>& colors, uint8_t kind, WGPUTextureView fluidView,
                      WGPUTextureView spectrumView) {
  const std::string base(labelBase);
  Portal p;
  // The swarm is a system of kPortalParticles (32768, which is 512 workgroups) on
  // kivran/portal.wgsl, labelled from labelBase.
  p.particles = Particles::create(shared, kPortalParticles, base + "-portal", "kivran/portal.wgsl", fluidView,
                                  spectrumView);
  p.sampler = gpu::create_sampler(base + "-portal");
  p.viewUniforms = gpu::UniformBuffer::create(shared.portalView.shader, base + "-portal-view");
  p.anchor = anchor;
  p.glow = glow;
  p.colors = colors;
  p.kind = kind;
  return p;
}

void Portal::update(double envelope, const gpu::RenderTarget* next, double o, double pres, double time,
                    const SharedPipelines& shared) {
  // open and presence are stored before the early return, so particle_uniforms reflects them even
  // while the portal is inactive.
  open = o;
  presence = pres;
  active = next != nullptr && presence > 0.001;
  // While the portal is inactive, the view uniforms keep their last values; draw skips the portal
  // then, so they go unused.
  if (!active) return;
  // The bind group depends on the target's view. It is built on first use and rebuilt whenever the
  // target id changes; the same id reuses the cached group.
  if (!cachedBindGroup || next->id != cachedTargetId) {
    gpu::BindGroupLayout layout = gpu::bind_group_layout(shared.portalView.pipeline.get());
    cachedBindGroup = gpu::create_bind_group(
        *shared.portalView.shader, layout.get(),
        {gpu::Binding::of("portalSampler", sampler.get()), gpu::Binding::of("tNext", next->view.get()),
         gpu::Binding::of("uniforms", viewUniforms.buffer.get())},
        "portal-view");
    cachedTargetId = next->id;
  }
  const PortalShape& s = portal_shape(kind);
  const float centre[3] = {static_cast<float>(anchor.x), static_cast<float>(anchor.y), static_cast<float>(anchor.z)};
  viewUniforms.write("uCenter", centre, sizeof centre);
  write_f32(viewUniforms, "uEnvelope", envelope);
  // The glow scales with presence: presence 0.5 halves each channel, while alpha stays 1.
  const float g[4] = {static_cast<float>(glow.x * presence), static_cast<float>(glow.y * presence),
                      static_cast<float>(glow.z * presence), 1.0f};
  viewUniforms.write("uGlow", g, sizeof g);
  const float hw = portal_half_width(kind, open);
  viewUniforms.write("uHalfWidth", &hw, sizeof hw);
  // height and round are already floats in the shape row, so they are written directly.
  viewUniforms.write("uHeight", &s.height, sizeof s.height);
  write_f32(viewUniforms, "uOpen", open);
  viewUniforms.write("uRound", &s.round, sizeof s.round);
  // None of these writes is uploaded here; draw uploads them.
  write_f32(viewUniforms, "uTime", time);
}

void Portal::append_particle_uniforms(gpu::UniformSet& set) const {
  const PortalShape& s = portal_shape(kind);
  set.vec4("uCenter", anchor.x, anchor.y, anchor.z, 0.0)
      .scalar("uOpen", open)
      .scalar("uPresence", presence)
      .scalar("uShape", s.shape)
      .vec4("uSize", portal_half_width(kind, open), s.height, s.sizeZ, s.sizeW);
}

gpu::UniformSet Portal::particle_uniforms() const {
  gpu::UniformSet set;
  append_particle_uniforms(set);
  return set;
}

void Portal::draw(WGPURenderPassEncoder pass, const SharedPipelines& shared, const Camera& camera,
                  const Mat4& model, float width, float height) {
  // Nothing is drawn before the first active update has built a bind group, or while the portal is
  // inactive.
  if (!cachedBindGroup || !active) return;
  write_view_matrices(viewUniforms, camera, model, width, height);
  viewUniforms.upload();
  gpu::draw_quads(pass, shared.portalView.pipeline.get(), cachedBindGroup.get(), 1);
}
