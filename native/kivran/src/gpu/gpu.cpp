// The GPU context: instance, adapter (with the software fallback), device, handlers, the shared
// vertex buffers and the surface's format.
#include "gpu/gpu.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <chrono>
#include <thread>

#include "platform/library.h"
#include "util/fatal.h"

namespace gpu {

// Null data gives an empty view; a length of WGPU_STRLEN marks a null-terminated string, measured
// here.
std::string_view text_of(WGPUStringView view) {
  if (!view.data) return {};
  if (view.length == WGPU_STRLEN) return std::string_view(view.data);
  return std::string_view(view.data, view.length);
}

namespace {

// Set by the first successful init and never cleared; gpu() refuses to run while it is null.
Gpu* g_context = nullptr;

// Only the variable's presence counts; any value, even an empty one, turns the lines on.
bool debug_lines() { return std::getenv("KIVRAN_GPU_DEBUG") != nullptr; }

void print_line(const std::string& line) {
  std::string text = line + "\n";
  // Written in one piece and flushed, so each line reaches stderr whole and at once.
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Adapts the device's uncaptured-error callback to on_gpu_error; the device and both user pointers
// go unused.
void uncaptured_error(const WGPUDevice*, WGPUErrorType type, WGPUStringView message, void*, void*) {
  on_gpu_error(type, text_of(message));
}

// Adapts the device-lost callback to on_device_lost, which decides whether the loss is fatal.
void device_lost(const WGPUDevice*, WGPUDeviceLostReason reason, WGPUStringView message, void*, void*) {
  on_device_lost(reason, text_of(message));
}

// --- EGL display for the OpenGL ES fallback, opened by the program itself -----------------------

constexpr unsigned EGL_PLATFORM_X11 = 0x31D5;
constexpr unsigned EGL_PLATFORM_WAYLAND = 0x31D8;
constexpr unsigned EGL_PLATFORM_SURFACELESS = 0x31DD;

using EglGetProcAddress = void* (*)(const char*);
using EglGetPlatformDisplay = void* (*)(unsigned platform, void* native_display, const intptr_t* attributes);

// The EGL library, opened on first need and kept for the process; its eglGetProcAddress is stored
// beside it for egl_proc.
void* g_egl = nullptr;
EglGetProcAddress g_egl_get_proc = nullptr;

// Handed to the GPU interface as its GL loader: the library's exported symbol comes first, and
// eglGetProcAddress is asked for names not exported.
void* egl_proc(const char* name) {
  if (void* direct = platform::library_symbol(g_egl, name)) return direct;
  return g_egl_get_proc ? g_egl_get_proc(name) : nullptr;
}

// The EGL display for the window's display system, or the surfaceless one without a window.
void* open_egl_display(const NativeWindow* window) {
  // A failed open is retried on the next call, because the handle stays null.
  if (!g_egl) g_egl = platform::open_library("libEGL.so.1");
  if (!g_egl) return nullptr;
  g_egl_get_proc = reinterpret_cast<EglGetProcAddress>(platform::library_symbol(g_egl, "eglGetProcAddress"));
  auto get_display = reinterpret_cast<EglGetPlatformDisplay>(platform::library_symbol(g_egl, "eglGetPlatformDisplay"));
  if (!get_display) return nullptr;
  // Without a window the surfaceless platform is asked for. Windows handles have no EGL platform
  // here, so they get null, and the fallback request then goes without a display.
  if (!window) return get_display(EGL_PLATFORM_SURFACELESS, nullptr, nullptr);
  if (window->system == NativeWindow::System::Xlib) return get_display(EGL_PLATFORM_X11, window->display, nullptr);
  if (window->system == NativeWindow::System::Wayland) return get_display(EGL_PLATFORM_WAYLAND, window->display, nullptr);
  return nullptr;
}

// --- waiting for answers -------------------------------------------------------------------------

// Whether the standard adapter request can be answered at all. On Linux only Vulkan answers it,
// so where the GPU interface finds no Vulkan loader (it looks beside its own library, then by
// name on the library path) the request would find nothing and print the interface's own
// "Couldn't load Vulkan" notice; the fallback is then asked directly. Elsewhere: always.
bool standard_request_possible() {
#if defined(__linux__)
  // The Vulkan loader is looked for first beside the library that defines wgpuCreateInstance, then
  // by name on the library path; opening it here only tests that it exists.
  const auto interface = platform::folder_defining("wgpuCreateInstance");
  if (interface && platform::open_library((*interface / "libvulkan.so.1").string())) return true;
  return platform::open_library("libvulkan.so.1") != nullptr;
#else
  return true;
#endif
}

// The answer of an adapter or device request, filled in by its callback.
template <class Handle>
struct Answer {
  bool done = false;
  Handle handle = nullptr;
  std::string message;
};
using AdapterAnswer = Answer<WGPUAdapter>;
using DeviceAnswer = Answer<WGPUDevice>;

// One callback serves both adapter and device requests. The handle is kept only on the success
// status, and the message is copied into a std::string because the view is only good during the
// callback.
template <class Status, class Handle, Status success>
void answered(Status status, Handle handle, WGPUStringView message, void* user, void*) {
  auto* answer = static_cast<Answer<Handle>*>(user);
  answer->handle = status == success ? handle : nullptr;
  answer->message = std::string(text_of(message));
  answer->done = true;
}

// In AllowProcessEvents mode the callback only runs inside wgpuInstanceProcessEvents, which
// wait_for calls. The answer on this frame therefore stays valid until done is set, and is
// returned by value afterwards.
AdapterAnswer request_adapter(WGPUInstance instance, const WGPURequestAdapterOptions& options) {
  AdapterAnswer answer;
  WGPURequestAdapterCallbackInfo info{};
  info.mode = WGPUCallbackMode_AllowProcessEvents;
  info.callback = answered<WGPURequestAdapterStatus, WGPUAdapter, WGPURequestAdapterStatus_Success>;
  info.userdata1 = &answer;
  wgpuInstanceRequestAdapter(instance, &options, info);
  wait_for(instance, answer.done);
  return answer;
}

// Undefined stands for an adapter whose info can't be read; the info's strings are freed once the
// backend is copied out.
WGPUBackendType adapter_backend(WGPUAdapter adapter) {
  WGPUAdapterInfo info{};
  if (wgpuAdapterGetInfo(adapter, &info) != WGPUStatus_Success) return WGPUBackendType_Undefined;
  WGPUBackendType backend = info.backendType;
  wgpuAdapterInfoFreeMembers(info);
  return backend;
}

// Each display system needs its own pair of handles; a system value outside the three refuses the
// window.
bool has_handles(const NativeWindow& window) {
  switch (window.system) {
    case NativeWindow::System::Xlib: return window.display && window.window;
    case NativeWindow::System::Wayland: return window.display && window.surface;
    case NativeWindow::System::Windows: return window.hwnd != nullptr;
  }
  return false;
}

// Exactly one source struct is chained, matching window.system. The others stay zeroed, and all of
// them live on this frame only for the create call.
WGPUSurface create_surface(WGPUInstance instance, const NativeWindow& window) {
  WGPUSurfaceDescriptor descriptor{};
  descriptor.label = no_text();
  WGPUSurfaceSourceXlibWindow xlib{};
  WGPUSurfaceSourceWaylandSurface wayland{};
  WGPUSurfaceSourceWindowsHWND hwnd{};
  switch (window.system) {
    case NativeWindow::System::Xlib:
      xlib.chain.sType = WGPUSType_SurfaceSourceXlibWindow;
      xlib.display = window.display;
      xlib.window = window.window;
      descriptor.nextInChain = &xlib.chain;
      break;
    case NativeWindow::System::Wayland:
      wayland.chain.sType = WGPUSType_SurfaceSourceWaylandSurface;
      wayland.display = window.display;
      wayland.surface = window.surface;
      descriptor.nextInChain = &wayland.chain;
      break;
    case NativeWindow::System::Windows:
      hwnd.chain.sType = WGPUSType_SurfaceSourceWindowsHWND;
      hwnd.hinstance = window.hinstance;
      hwnd.hwnd = window.hwnd;
      descriptor.nextInChain = &hwnd.chain;
      break;
  }
  return wgpuInstanceCreateSurface(instance, &descriptor);
}

// Bits outside the five named ones are ignored, and no named bit gives "None". For example,
// CopySrc with RenderAttachment gives "CopySrc | RenderAttachment".
std::string usage_text(WGPUTextureUsage usage) {
  static const std::pair<WGPUTextureUsage, const char*> names[] = {
      {WGPUTextureUsage_CopySrc, "CopySrc"},
      {WGPUTextureUsage_CopyDst, "CopyDst"},
      {WGPUTextureUsage_TextureBinding, "TextureBinding"},
      {WGPUTextureUsage_StorageBinding, "StorageBinding"},
      {WGPUTextureUsage_RenderAttachment, "RenderAttachment"},
  };
  std::string out;
  for (const auto& [bit, name] : names) {
    if (!(usage & bit)) continue;
    if (!out.empty()) out += " | ";
    out += name;
  }
  return out.empty() ? "None" : out;
}

// Renders items as "[a, b, c]" through name; zero items give "[]".
template <class T, class Name>
std::string list_text(const T* items, size_t count, Name name) {
  std::string out = "[";
  for (size_t i = 0; i < count; ++i) {
    if (i) out += ", ";
    out += name(items[i]);
  }
  return out + "]";
}

std::string alpha_mode_name(WGPUCompositeAlphaMode mode) {
  switch (mode) {
    case WGPUCompositeAlphaMode_Auto: return "Auto";
    case WGPUCompositeAlphaMode_Opaque: return "Opaque";
    case WGPUCompositeAlphaMode_Premultiplied: return "Premultiplied";
    case WGPUCompositeAlphaMode_Unpremultiplied: return "Unpremultiplied";
    case WGPUCompositeAlphaMode_Inherit: return "Inherit";
    // Modes without a name keep their number, so an unknown one still shows in the debug line.
    default: return "AlphaMode(" + std::to_string(int(mode)) + ")";
  }
}

std::string present_mode_name(WGPUPresentMode mode) {
  switch (mode) {
    case WGPUPresentMode_Fifo: return "Fifo";
    case WGPUPresentMode_FifoRelaxed: return "FifoRelaxed";
    case WGPUPresentMode_Immediate: return "Immediate";
    case WGPUPresentMode_Mailbox: return "Mailbox";
    default: return "PresentMode(" + std::to_string(int(mode)) + ")";
  }
}

// CopyDst is needed for the queue write that fills the buffer; size is in bytes, and the data is
// uploaded once when the buffer is created.
Buffer vertex_buffer(WGPUDevice device, WGPUQueue queue, const char* label, const float* data, size_t size) {
  WGPUBufferDescriptor descriptor{};
  descriptor.label = sv(label);
  descriptor.usage = WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst;
  descriptor.size = size;
  Buffer buffer(wgpuDeviceCreateBuffer(device, &descriptor));
  wgpuQueueWriteBuffer(queue, buffer.get(), 0, data, size);
  return buffer;
}

}  // namespace

// The flag is tested again after each ProcessEvents, so a finished wait returns without yielding
// or sleeping. After 64 passes each pass sleeps 100 microseconds. done is set by a callback that
// ProcessEvents runs on this same thread.
void wait_for(WGPUInstance instance, const bool& done) {
  // Yield at first, then sleep briefly, so a long wait leaves the cores to the software renderer.
  for (int spins = 0; !done; ++spins) {
    wgpuInstanceProcessEvents(instance);
    if (done) break;
    if (spins < 64) std::this_thread::yield();
    else std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

// The first RGBA8Unorm or BGRA8Unorm in the surface's own order wins; sRGB variants are never
// picked. A list with neither, or an empty one, gives BGRA8Unorm.
WGPUTextureFormat choose_surface_format(const WGPUTextureFormat* formats, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (formats[i] == WGPUTextureFormat_RGBA8Unorm || formats[i] == WGPUTextureFormat_BGRA8Unorm) return formats[i];
  return WGPUTextureFormat_BGRA8Unorm;
}

std::string_view backend_name(WGPUBackendType backend) {
  switch (backend) {
    case WGPUBackendType_Null: return "Null";
    case WGPUBackendType_WebGPU: return "WebGPU";
    case WGPUBackendType_D3D11: return "D3D11";
    case WGPUBackendType_D3D12: return "D3D12";
    case WGPUBackendType_Metal: return "Metal";
    case WGPUBackendType_Vulkan: return "Vulkan";
    case WGPUBackendType_OpenGL: return "OpenGL";
    case WGPUBackendType_OpenGLES: return "OpenGLES";
    default: return "Undefined";
  }
}

std::string_view adapter_type_name(WGPUAdapterType type) {
  switch (type) {
    case WGPUAdapterType_DiscreteGPU: return "DiscreteGPU";
    case WGPUAdapterType_IntegratedGPU: return "IntegratedGPU";
    case WGPUAdapterType_CPU: return "CPU";
    default: return "Unknown";
  }
}

std::string_view format_name(WGPUTextureFormat format) {
  switch (format) {
    case WGPUTextureFormat_R8Unorm: return "R8Unorm";
    case WGPUTextureFormat_R16Float: return "R16Float";
    case WGPUTextureFormat_RG8Unorm: return "RG8Unorm";
    case WGPUTextureFormat_R32Float: return "R32Float";
    case WGPUTextureFormat_RG16Float: return "RG16Float";
    case WGPUTextureFormat_RGBA8Unorm: return "RGBA8Unorm";
    case WGPUTextureFormat_RGBA8UnormSrgb: return "RGBA8UnormSrgb";
    case WGPUTextureFormat_BGRA8Unorm: return "BGRA8Unorm";
    case WGPUTextureFormat_BGRA8UnormSrgb: return "BGRA8UnormSrgb";
    case WGPUTextureFormat_RGB10A2Unorm: return "RGB10A2Unorm";
    case WGPUTextureFormat_RG32Float: return "RG32Float";
    case WGPUTextureFormat_RGBA16Float: return "RGBA16Float";
    case WGPUTextureFormat_RGBA32Float: return "RGBA32Float";
    case WGPUTextureFormat_Depth16Unorm: return "Depth16Unorm";
    case WGPUTextureFormat_Depth24Plus: return "Depth24Plus";
    case WGPUTextureFormat_Depth24PlusStencil8: return "Depth24PlusStencil8";
    case WGPUTextureFormat_Depth32Float: return "Depth32Float";
    default: return "Format";
  }
}

namespace {
// Counts every uncaptured error for error_count; the counter is atomic because the device may call
// back from another thread.
std::atomic<uint64_t> g_errors{0};
}

// The error type is not used: every error is counted and printed the same way.
void on_gpu_error(WGPUErrorType, std::string_view message) {
  g_errors.fetch_add(1, std::memory_order_relaxed);
  print_line("[gpu] " + std::string(message));
}

uint64_t error_count() { return g_errors.load(std::memory_order_relaxed); }

void on_device_lost(WGPUDeviceLostReason reason, std::string_view message) {
  // Destroyed is the reason when the device is released on purpose, so shutdown doesn't end in a
  // fatal report; every other reason does.
  if (reason == WGPUDeviceLostReason_Destroyed) return;
  fatal("GPU device lost: " + std::string(message));
}

std::optional<Surface> init(const NativeWindow* window) {
  // 1. Instance, with the interface's defaults.
  WGPUInstance instance = wgpuCreateInstance(nullptr);
  // A null instance ends the process before any surface or adapter is asked for.
  if (!instance) fatal("No GPU adapter: the GPU interface could not be started");

  // 2. Surface.
  Surface surface;
  // Without a window no surface is made, so compatibleSurface below is null and the adapter isn't
  // tied to any window.
  if (window) {
    // Dawn cannot be handed missing handles (it crashes on them), so they are refused here.
    if (!has_handles(*window)) fatal("Couldn't draw into the window: the window has no native display or window handle");
    surface = Surface(create_surface(instance, *window));
    if (!surface) fatal("Couldn't draw into the window: the GPU interface refused the window's handles");
  }

  // 3. Adapter: the standard request, then compatibility on OpenGL ES with our own EGL display.
  WGPURequestAdapterOptions options{};
  options.featureLevel = WGPUFeatureLevel_Core;
  options.powerPreference = WGPUPowerPreference_HighPerformance;
  options.forceFallbackAdapter = false;
  options.backendType = WGPUBackendType_Undefined;
  options.compatibleSurface = surface.get();
  AdapterAnswer answer;
  // When the standard request can't be answered it is skipped, leaving the answer empty and
  // without a message, so the OpenGL ES fallback runs next.
  if (standard_request_possible()) answer = request_adapter(instance, options);
  // The handle is released before being dropped, so the fallback can be asked for in its place.
  if (answer.handle && adapter_backend(answer.handle) == WGPUBackendType_Null) {
    // Dawn's null backend accepts everything and draws nothing: not a GPU.
    wgpuAdapterRelease(answer.handle);
    answer.handle = nullptr;
  }
  bool compatibility = false;
  if (!answer.handle) {
    // The GL loader is only chained when an EGL display was opened; without one the fallback still
    // asks for OpenGL ES, but with no display.
    WGPURequestAdapterOptionsGetGLProc gl{};
    gl.chain.sType = WGPUSType_RequestAdapterOptionsGetGLProc;
    gl.getProc = egl_proc;
    gl.display = open_egl_display(window);
    // The fallback keeps the standard options, including the surface, and lowers the feature level
    // to Compatibility on OpenGL ES.
    WGPURequestAdapterOptions fallback = options;
    fallback.featureLevel = WGPUFeatureLevel_Compatibility;
    fallback.backendType = WGPUBackendType_OpenGLES;
    if (gl.display) fallback.nextInChain = &gl.chain;
    AdapterAnswer second = request_adapter(instance, fallback);
    if (second.handle) {
      answer = second;
      compatibility = true;
    } else if (!second.message.empty()) {
      answer.message = second.message;
    }
  }
  if (!answer.handle) fatal("No GPU adapter: " + (answer.message.empty() ? std::string("none found") : answer.message));
  WGPUAdapter adapter = answer.handle;

  // 4. Adapter line.
  if (debug_lines()) {
    // The status is not checked here, because the line is only diagnostic.
    WGPUAdapterInfo info{};
    wgpuAdapterGetInfo(adapter, &info);
    print_line("[gpu] adapter: " + std::string(text_of(info.device)) + " (" + std::string(text_of(info.description)) +
               "), backend " + std::string(backend_name(info.backendType)) + ", type " +
               std::string(adapter_type_name(info.adapterType)));
    wgpuAdapterInfoFreeMembers(info);
  }

  // 5. Device with the adapter's own limits, including the compatibility per-stage limits.
  WGPUCompatibilityModeLimits compat{};
  compat.chain.sType = WGPUSType_CompatibilityModeLimits;
  WGPULimits limits{};
  limits.nextInChain = &compat.chain;
  // When the limits can't be read with the compatibility chain attached, they are read again
  // without it, and the second status is not checked.
  if (wgpuAdapterGetLimits(adapter, &limits) != WGPUStatus_Success) {
    limits = WGPULimits{};
    wgpuAdapterGetLimits(adapter, &limits);
  }
  (void)compatibility;
  DeviceAnswer device_answer;
  WGPUDeviceDescriptor descriptor{};
  descriptor.label = sv("kivran");
  // Requesting the adapter's own limits gives the device everything the adapter offers;
  // device_size_problem later checks sizes against these same numbers.
  descriptor.requiredLimits = &limits;
  descriptor.defaultQueue.label = no_text();
  // AllowSpontaneous lets the loss be reported at any time, not only inside ProcessEvents.
  descriptor.deviceLostCallbackInfo.mode = WGPUCallbackMode_AllowSpontaneous;
  descriptor.deviceLostCallbackInfo.callback = device_lost;
  descriptor.uncapturedErrorCallbackInfo.callback = uncaptured_error;
  WGPURequestDeviceCallbackInfo device_info{};
  device_info.mode = WGPUCallbackMode_AllowProcessEvents;
  device_info.callback = answered<WGPURequestDeviceStatus, WGPUDevice, WGPURequestDeviceStatus_Success>;
  device_info.userdata1 = &device_answer;
  wgpuAdapterRequestDevice(adapter, &descriptor, device_info);
  wait_for(instance, device_answer.done);
  if (!device_answer.handle)
    fatal("No GPU device: " + (device_answer.message.empty() ? std::string("none created") : device_answer.message));
  WGPUDevice device = device_answer.handle;
  WGPUQueue queue = wgpuDeviceGetQueue(device);

  // Allocated once and kept for the process through g_context; it is freed only on the
  // double-initialisation path below.
  auto context = new Gpu();
  context->instance = instance;
  context->adapter = adapter;
  context->device = device;
  context->queue = queue;
  context->limits = limits;
  // The chain pointed at the local compat struct, which ends with this call, so the stored copy
  // drops it.
  context->limits.nextInChain = nullptr;

  // 7. Surface format and copy flag.
  if (surface) {
    WGPUSurfaceCapabilities caps{};
    if (wgpuSurfaceGetCapabilities(surface.get(), adapter, &caps) == WGPUStatus_Success) {
      context->surface_format = choose_surface_format(caps.formats, caps.formatCount);
      context->surface_copyable = (caps.usages & WGPUTextureUsage_CopySrc) != 0;
      if (debug_lines())
        print_line("[gpu] surface usages " + usage_text(caps.usages) + ", formats: " +
                   list_text(caps.formats, caps.formatCount, [](auto f) { return std::string(format_name(f)); }) +
                   ", alpha modes: " + list_text(caps.alphaModes, caps.alphaModeCount, alpha_mode_name) +
                   ", present modes: " + list_text(caps.presentModes, caps.presentModeCount, present_mode_name));
      wgpuSurfaceCapabilitiesFreeMembers(caps);
    } else {
      // When the capabilities can't be read, BGRA8Unorm is assumed and copying from the surface is
      // treated as impossible. Without a surface neither field is set here.
      context->surface_format = WGPUTextureFormat_BGRA8Unorm;
      context->surface_copyable = false;
    }
  }

  // 8. The shared vertex buffers, triangle first.
  static const float triangle[15] = {-1, 3, 0, 0, 2, 3, -1, 0, 2, 0, -1, -1, 0, 0, 0};
  static const float quad[12] = {-1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1};
  context->triangle = vertex_buffer(device, queue, "triangle", triangle, sizeof(triangle));
  context->quad = vertex_buffer(device, queue, "quad", quad, sizeof(quad));

  // 9. Store once.
  if (g_context) {
    context->triangle = Buffer();
    context->quad = Buffer();
    wgpuQueueRelease(queue);
    wgpuDeviceRelease(device);
    wgpuAdapterRelease(adapter);
    surface = Surface();
    wgpuInstanceRelease(instance);
    delete context;
    fatal("The GPU was initialized twice.");
  }
  g_context = context;
  // A surface is returned only for a window; headless callers get none.
  if (window) return surface;
  return std::nullopt;
}

const Gpu& gpu() {
  // panic, not fatal: calling this before init means the calls were made in the wrong order, not
  // that the device failed.
  if (!g_context) panic("the GPU isn't initialized");
  return *g_context;
}

CommandEncoder create_encoder() {
  WGPUCommandEncoderDescriptor descriptor{};
  descriptor.label = no_text();
  return CommandEncoder(wgpuDeviceCreateCommandEncoder(gpu().device, &descriptor));
}

// Finishing ends the encoder, so it can't record again; a fresh one comes from create_encoder for
// each submission.
void submit(const CommandEncoder& encoder) {
  WGPUCommandBufferDescriptor descriptor{};
  descriptor.label = no_text();
  CommandBuffer commands(wgpuCommandEncoderFinish(encoder.get(), &descriptor));
  WGPUCommandBuffer raw = commands.get();
  wgpuQueueSubmit(gpu().queue, 1, &raw);
}

// Runs any callbacks that are ready and returns at once, without waiting for pending work.
void poll() { wgpuInstanceProcessEvents(gpu().instance); }

namespace {
struct WorkDone {
  bool done = false;
  WGPUQueueWorkDoneStatus status = WGPUQueueWorkDoneStatus_Success;
  std::string message;
};

void work_done(WGPUQueueWorkDoneStatus status, WGPUStringView message, void* user, void*) {
  auto* answer = static_cast<WorkDone*>(user);
  answer->status = status;
  answer->message = std::string(text_of(message));
  answer->done = true;
}
}  // namespace

// Waits for everything submitted so far: the callback fires only after the queue's earlier work
// completes, and a failed status ends the process through on_work_done.
void wait_idle() {
  WorkDone answer;
  WGPUQueueWorkDoneCallbackInfo info{};
  info.mode = WGPUCallbackMode_AllowProcessEvents;
  info.callback = work_done;
  info.userdata1 = &answer;
  wgpuQueueOnSubmittedWorkDone(gpu().queue, info);
  wait_for(gpu().instance, answer.done);
  on_work_done(answer.status, answer.message);
}

void on_work_done(WGPUQueueWorkDoneStatus status, std::string_view message) {
  // A non-success status ends the process with the GPU's message, or, when that is empty, with the
  // status number.
  if (status == WGPUQueueWorkDoneStatus_Success) return;
  fatal(message.empty() ? "The GPU couldn't finish its work (status " + std::to_string(int(status)) + ")."
                        : std::string(message));
}

}  // namespace gpu
