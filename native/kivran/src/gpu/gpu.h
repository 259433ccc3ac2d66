// The one GPU context of the process: instance, adapter, device, queue, the shared full-screen
// triangle and unit-quad buffers, the window surface's format, and the small helpers every
// renderer uses to record and submit work.
//
// Reach it with `gpu::gpu()` (a function named `gpu` inside `namespace gpu`; at global scope a
// function `gpu` would clash with the namespace). Create it once with `gpu::init`.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "gpu/handle.h"
#include "gpu/webgpu.h"

namespace gpu {

// The native handles of a window the GPU should draw into (filled by the platform layer).
struct NativeWindow {
  enum class System { Xlib, Wayland, Windows };
  System system = System::Xlib;
  void* display = nullptr;    // Xlib: Display*; Wayland: wl_display*
  uint64_t window = 0;        // Xlib: Window
  void* surface = nullptr;    // Wayland: wl_surface*
  void* hinstance = nullptr;  // Windows: HINSTANCE
  void* hwnd = nullptr;       // Windows: HWND
};

struct Gpu {
  WGPUInstance instance = nullptr;
  WGPUAdapter adapter = nullptr;
  WGPUDevice device = nullptr;
  WGPUQueue queue = nullptr;
  Buffer triangle;  // 3 vertices of (x, y, z, u, v) floats covering clip space; label "triangle"
  Buffer quad;      // 6 vertices of (x, y) floats, two triangles over -1..1; label "quad"
  WGPUTextureFormat surface_format = WGPUTextureFormat_BGRA8Unorm;
  bool surface_copyable = true;
  WGPULimits limits{};  // the limits the device was created with
};

// Creates the context (headless when `window` is null) and returns the window's surface, which
// the caller configures. Every failure ends the process through the fatal report.
std::optional<Surface> init(const NativeWindow* window = nullptr);
// The context; ends the process with "the GPU isn't initialized" before `init`.
const Gpu& gpu();

// A new unlabelled command encoder.
CommandEncoder create_encoder();
// Finishes the encoder and submits its one command buffer.
void submit(const CommandEncoder& encoder);
// Lets finished GPU work run its callbacks, without waiting.
void poll();
// Blocks until all work submitted so far has finished on the GPU; a wait the GPU API reports
// as failed ends the process with its report (on_work_done).
void wait_idle();
void on_work_done(WGPUQueueWorkDoneStatus status, std::string_view message);

// The handlers installed on the device.
void on_gpu_error(WGPUErrorType type, std::string_view message);
// How many errors the GPU has reported to on_gpu_error so far in this process.
uint64_t error_count();
void on_device_lost(WGPUDeviceLostReason reason, std::string_view message);

// The surface's format choice: the first of rgba8unorm / bgra8unorm in the list, else bgra8unorm.
WGPUTextureFormat choose_surface_format(const WGPUTextureFormat* formats, size_t count);
// Names of interface values as the debug lines print them.
std::string_view backend_name(WGPUBackendType backend);
std::string_view adapter_type_name(WGPUAdapterType type);
std::string_view format_name(WGPUTextureFormat format);

// Runs the instance's event processing until `done` turns true (used for blocking waits).
void wait_for(WGPUInstance instance, const bool& done);

}  // namespace gpu
