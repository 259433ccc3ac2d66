// Composite: exposure ping-pong, the bloom chain's passes and the final grade's uniforms.
#include "canvas/composite.h"

#include <cmath>
#include <numbers>
#include <string>

#include "canvas/composite_plan.h"
#include "canvas/fluid.h"
#include "gpu/resources.h"

namespace {
// Every intermediate here (exposure targets, bloom levels) uses this half-float format. Only the
// final grade renders in the window format given to create.
constexpr WGPUTextureFormat HDR = WGPUTextureFormat_RGBA16Float;

// Size of one texel in texture coordinates: a 960 x 540 target gives (1/960, 1/540).
std::array<double, 2> texel_of(const gpu::RenderTarget& t) { return {1.0 / t.width, 1.0 / t.height}; }
}  // namespace

Metering Metering::create(const gpu::SharedProgram& program, const std::string& label) {
  Metering m;
  m.pass = gpu::Pass::create(program, label);
  // Each meter owns two 1 x 1 targets. meter reads one as the previous exposure and writes the
  // other, and the frame's ExposureTurn picks which is which.
  for (int i = 0; i < 2; ++i) m.targets[i] = gpu::RenderTarget::create(1, 1, HDR, label + "-" + std::to_string(i));
  return m;
}

const gpu::RenderTarget& Metering::meter(WGPUCommandEncoder encoder, ExposureTurn turn, WGPUSampler sampler,
                                         const gpu::RenderTarget& image,
                                         const std::optional<std::array<double, 4>>& clip, const CompositeInput& input,
                                         gpu::UniformSet& uniforms) {
  const auto rect = clip_texture_rect(clip);
  // tPrevious holds the value written on the previous frame, so the shader can ease from it toward
  // the newly metered image.
  pass.rebind({gpu::Binding::of("sceneSampler", sampler), gpu::Binding::of("tPrevious", targets[turn.read].view.get()),
               gpu::Binding::of("tScene", image.view.get())});
  // The adaptation is 1 when the meter was not running on the previous frame. A restarted meter
  // therefore takes the metered value at once instead of easing from a stale target.
  pass.render(encoder, targets[turn.write].view.get(),
              uniforms.clear()
                  .scalar("uAdaptation", exposure_adaptation(input.dt, !running, input.capture))
                  .vec4("uRect", rect[0], rect[1], rect[2], rect[3]),
              true);
  running = true;
  // The caller binds this target as the exposure for the final grade. On the next frame the turn
  // flips and this target becomes tPrevious.
  return targets[turn.write];
}

Composite Composite::create(WGPUTextureFormat format) {
  Composite c;
  // Both meters share this program, but each owns its own pass and target pair.
  const gpu::SharedProgram exposure = gpu::load_pipeline("post/exposure.wgsl", HDR, gpu::Blend::None);
  const gpu::SharedProgram grade = gpu::load_pipeline("post/final.wgsl", format, gpu::Blend::None);
  c.exposure = Metering::create(exposure, "exposure");
  c.nextExposure = Metering::create(exposure, "next-exposure");
  c.finalPass = gpu::Pass::create(grade, "final");
  c.sampler = gpu::create_sampler("composite");
  c.bloomDownShader = gpu::load_pipeline("post/bloom-down.wgsl", HDR, gpu::Blend::None);
  // Upsampling blends additively, so each up pass adds onto the level it writes.
  c.bloomUpShader = gpu::load_pipeline("post/bloom-up.wgsl", HDR, gpu::Blend::Additive);
  return c;
}

void Composite::resize(uint32_t width, uint32_t height) {
  // The sizes give one to six levels, so bloomChain[0] always exists for render and the final
  // pass.
  const auto sizes = bloom_level_sizes(width, height);
  std::vector<gpu::RenderTarget> chain;
  for (size_t i = 0; i < sizes.size(); ++i)
    chain.push_back(gpu::RenderTarget::create(sizes[i][0], sizes[i][1], HDR, "bloom-" + std::to_string(i)));
  // The passes below bind views of these targets, so they must be rebuilt whenever the chain is
  // replaced.
  bloomChain = std::move(chain);

  std::vector<gpu::Pass> down;
  for (size_t i = 0; i < bloomChain.size(); ++i) {
    // Down pass i writes level i from level i - 1.
    gpu::Pass pass = gpu::Pass::create(bloomDownShader, "bloom-down-" + std::to_string(i));
    // Level 0 reads the scene target, which is bound anew every frame.
    if (i >= 1)
      pass.rebind({gpu::Binding::of("bloomSampler", sampler.get()),
                   gpu::Binding::of("tSource", bloomChain[i - 1].view.get())});
    down.push_back(std::move(pass));
  }
  bloomDown = std::move(down);

  std::vector<gpu::Pass> up;
  // Up pass i reads level i + 1 and writes level i, so there is one fewer up pass than levels.
  // With a single level the list is empty.
  for (size_t i = 0; i + 1 < bloomChain.size(); ++i) {
    gpu::Pass pass = gpu::Pass::create(bloomUpShader, "bloom-up-" + std::to_string(i));
    pass.rebind({gpu::Binding::of("bloomSampler", sampler.get()),
                 gpu::Binding::of("tSource", bloomChain[i + 1].view.get())});
    up.push_back(std::move(pass));
  }
  bloomUp = std::move(up);
}

gpu::UniformSet& final_uniforms(gpu::UniformSet& set, const CompositeInput& in, std::array<uint32_t, 2> window,
                                std::array<double, 2> fluidTexel, const Settings& s) {
  // U is 1 only when both the fluid and its dye are enabled. Otherwise it zeroes every
  // fluid-surface term: chromatic, refraction, shading, specular and surface.
  const double U = s.fluid_enabled && s.fluid_dye ? 1.0 : 0.0;
  // Example: exposure 1, exposure_envelope 0.5, envelope 1, motion 1 and boundary 0.5 give
  // uExposure = 1 x 1.5 x (1 + 0.8 x 0.25) = 1.8. A kick of 1 likewise raises uBloom by half.
  const double env = in.envelope, b = in.boundary, motion = in.motion;
  const auto light = light_direction(s.light_angle);
  // The chain fixes the push order the header refers to, so keep it when adding a uniform.
  // uNextKey falls back to the current key when there is no next scene.
  return set.clear()
      .vec2("resolution", window[0], window[1])
      .scalar("uAberration", s.aberration * motion)
      .scalar("uBloom", s.bloom_strength * (1.0 + 0.5 * in.kick))
      .scalar("uChromatic", s.chromatic * U)
      .vec2("uFluidTexel", fluidTexel[0], fluidTexel[1])
      .vec4("uLight", light[0], light[1], light[2], light[3])
      .scalar("uRefraction", s.refraction * U)
      .scalar("uRipple", s.ripple)
      .scalar("uShading", s.shading * U)
      .scalar("uShininess", s.shininess)
      .scalar("uSpecular", s.specular * U)
      .scalar("uSurface", s.surface * U)
      .scalar("uExposure", s.exposure * (1.0 + s.exposure_envelope * env * motion) * (1.0 + 0.8 * b * b))
      .scalar("uFade", in.fade)
      .scalar("uGrain", s.grain)
      .scalar("uKey", s.key_scale * in.key)
      .scalar("uMaximum", s.final_maximum)
      .scalar("uMinimum", s.final_minimum)
      .scalar("uOnset", in.onset)
      .vec4("uShafts", in.light[0], in.light[1], in.shafts * (1.0 + 0.5 * env), 0.0)
      .scalar("uTime", in.clock)
      .scalar("uVignette", s.vignette)
      .scalar("uWarp", motion * b)
      .scalar("uNextKey", s.key_scale * (in.next ? in.next->key : in.key));
}

void Composite::render(WGPUCommandEncoder encoder, WGPUTextureView view, std::array<uint32_t, 2> window,
                       const CompositeInput& input, const Settings& s) {
  // The turn is taken before the increment: frame 0 reads target 0 and writes 1, and frame 1 reads
  // 1 and writes 0. Both meters share the turn, but each has its own pair.
  const ExposureTurn turn = exposure_turn(frame);
  frame += 1;
  // sceneTarget and fluid are dereferenced without checks, so the input must carry both.
  const gpu::RenderTarget& scene = *input.sceneTarget;
  const Fluid& fluid = *input.fluid;

  const gpu::RenderTarget& exposed =
      exposure.meter(encoder, turn, sampler.get(), scene, std::nullopt, input, passUniforms);
  // The next scene seen through the portal is exposed by its own meter, begun afresh each time
  // the portal starts showing it.
  const gpu::RenderTarget* nextExposed = &exposed;
  // Without a next scene, tNextExposure still gets a valid texture, the current exposure. Stopping
  // the next meter makes it start with adaptation 1 when a portal shows a next scene again.
  if (input.next)
    nextExposed = &nextExposure.meter(encoder, turn, sampler.get(), *input.next->target, input.next->clip,
                                      input, passUniforms);
  else
    nextExposure.running = false;

  // Level 0's source is bound here from this frame's scene target. The deeper levels' sources were
  // bound in resize.
  bloomDown[0].rebind({gpu::Binding::of("bloomSampler", sampler.get()), gpu::Binding::of("tSource", scene.view.get())});
  for (size_t i = 0; i < bloomChain.size(); ++i) {
    // uTexel is the texel of the source: the scene's for level 0, otherwise the previous level's.
    // Only level 0 prefilters with the threshold.
    const auto t = texel_of(i == 0 ? scene : bloomChain[i - 1]);
    bloomDown[i].render(encoder, bloomChain[i].view.get(),
                        passUniforms.clear()
                            .scalar("uPrefilter", i == 0 ? 1.0 : 0.0)
                            .vec2("uTexel", t[0], t[1])
                            .scalar("uThreshold", s.bloom_threshold),
                        true);
  }
  // Runs coarsest first. With six levels, pass 4 adds level 5 into level 4, then pass 3 adds that
  // sum into level 3, and so on down to level 0, which the grade reads as tBloom. The false leaves
  // each level's downsampled contents in place for the additive blend.
  for (size_t i = bloomUp.size(); i-- > 0;) {
    const auto t = texel_of(bloomChain[i + 1]);
    bloomUp[i].render(encoder, bloomChain[i].view.get(),
                      passUniforms.clear().scalar("uRadius", s.bloom_radius).vec2("uTexel", t[0], t[1]), false);
  }

  // Each fluid field is bound as the current element of its pair, which holds the last step's
  // result.
  finalPass.rebind({gpu::Binding::of("sceneSampler", sampler.get()),
                    gpu::Binding::of("tBloom", bloomChain[0].view.get()),
                    gpu::Binding::of("tDisplacement", fluid.displacement().view.get()),
                    gpu::Binding::of("tDye", fluid.dye().view.get()),
                    gpu::Binding::of("tExposure", exposed.view.get()),
                    gpu::Binding::of("tNextExposure", nextExposed->view.get()),
                    gpu::Binding::of("tScene", scene.view.get()),
                    gpu::Binding::of("tVelocity", fluid.velocity().view.get())});
  // window feeds only the resolution uniform. fluid.texel is the grid's texel size, not the
  // window's.
  finalPass.render(encoder, view, final_uniforms(passUniforms, input, window, fluid.texel, s), true);
}
