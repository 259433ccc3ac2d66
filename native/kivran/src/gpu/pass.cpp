// Full-screen passes: uniforms, a cached bind group and one triangle per render.
#include "gpu/pass.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/resources.h"

namespace gpu {

Pass Pass::create(SharedProgram program, std::string_view label) {
  Pass pass;
  pass.uniforms = UniformBuffer::create(program->shader, std::string(label) + "-uniforms");
  pass.program = std::move(program);
  return pass;
}

BindGroup Pass::bind(std::span<const Binding> entries) const {
  // The caller's entries and "uniforms" side by side on the stack when they fit (they always do
  // for the passes here), so rebinding every frame allocates only what the GPU API does.
  constexpr size_t INLINE = 16;
  const size_t count = entries.size() + 1;
  std::array<Binding, INLINE> inline_all;
  std::vector<Binding> heap_all(count > INLINE ? count : 0);
  Binding* all = count > INLINE ? heap_all.data() : inline_all.data();
  std::copy(entries.begin(), entries.end(), all);
  all[entries.size()] = Binding::of("uniforms", uniforms.buffer.get());
  BindGroupLayout layout = bind_group_layout(program->pipeline.get(), 0);
  return create_bind_group(*program->shader, layout.get(), std::span<const Binding>(all, count),
                           program->shader->label);
}

void Pass::rebind(std::span<const Binding> entries) { bind_group = bind(entries); }

void Pass::render(WGPUCommandEncoder encoder, WGPUTextureView view, const UniformSet& set, bool clear) {
  if (!bind_group) return;
  uniforms.apply(set);
  uniforms.upload();
  ColorTarget color{view, std::nullopt};
  if (clear) color.clear = WGPUColor{0, 0, 0, 1};
  RenderPassEncoder pass = begin_render_pass(encoder, color);
  draw_fullscreen(pass.get(), program->pipeline.get(), bind_group.get());
  wgpuRenderPassEncoderEnd(pass.get());
}

}  // namespace gpu
