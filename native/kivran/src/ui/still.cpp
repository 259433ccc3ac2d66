// One interface frame for a capture still.
#include "ui/still.h"

#include "gpu/gpu.h"
#include "ui/interface.h"
#include "ui/overlay.h"

namespace ui {

void draw_interface_still(Interface& interface, Overlay& overlay, const Journey& journey, size_t segment,
                          uint64_t scene_changes, uint32_t width_px, uint32_t height_px, double ratio,
                          WGPUTextureView target) {
  // One encoder collects the overlay's pass, which is submitted once at the end.
  gpu::CommandEncoder encoder = gpu::create_encoder();
  // Logical size is pixels divided by ratio: 1920 px at ratio 2 gives 960.
  overlay.begin_frame(width_px / ratio, height_px / ratio, ratio);
  interface.update(0.0, segment, scene_changes, false, false);
  interface.update(10.0, segment, scene_changes, false, false);
  interface.draw(overlay, journey);
  // The render is recorded before submit, so it lands in this command buffer.
  overlay.render(encoder.get(), target);
  gpu::submit(encoder);
}

}  // namespace ui
