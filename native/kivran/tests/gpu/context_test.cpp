// The GPU context: headless defaults, the debug lines, the set-once cell and the handlers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gpu_support.h"
#include "support/support.h"

namespace {

// The headless context reports BGRA8Unorm as a copyable surface format and keeps shared triangle
// and quad buffers of 60 and 48 bytes.
TEST(GpuContext, HeadlessDefaultsAndSharedBuffers) {
  const gpu::Gpu& g = test::context();
  EXPECT_EQ(g.surface_format, WGPUTextureFormat_BGRA8Unorm);
  EXPECT_TRUE(g.surface_copyable);
  EXPECT_EQ(wgpuBufferGetSize(g.triangle.get()), 60u);
  EXPECT_EQ(wgpuBufferGetSize(g.quad.get()), 48u);
  // The adapter's own limits were requested, so storage buffers work in the vertex stage.
  EXPECT_GE(g.limits.maxStorageBufferBindingSize, 40u * 1024 * 1024);
}

// The surface format is the first entry in the list that is BGRA8Unorm or RGBA8Unorm. The sRGB
// variant and RGBA16Float do not count, and when no entry qualifies, including an empty list, the
// result is BGRA8Unorm.
TEST(GpuContext, SurfaceFormatChoice) {
  using F = WGPUTextureFormat;
  struct Case {
    std::vector<F> formats;
    F want;
  } cases[] = {
      {{WGPUTextureFormat_BGRA8Unorm, WGPUTextureFormat_RGBA8Unorm}, WGPUTextureFormat_BGRA8Unorm},
      {{WGPUTextureFormat_RGBA8UnormSrgb, WGPUTextureFormat_RGBA8Unorm, WGPUTextureFormat_BGRA8Unorm},
       WGPUTextureFormat_RGBA8Unorm},
      {{WGPUTextureFormat_RGBA16Float}, WGPUTextureFormat_BGRA8Unorm},
      {{}, WGPUTextureFormat_BGRA8Unorm},
  };
  for (const auto& c : cases) EXPECT_EQ(gpu::choose_surface_format(c.formats.data(), c.formats.size()), c.want);
}

// In the threadsafe style each death check re-runs this program from the start in a child, so the
// child has no context unless the statement sets one up.
TEST(GpuContextDeath, AccessBeforeInitAndSecondInit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Asking for the context before init ends the process with this message.
  EXPECT_DEATH(gpu::gpu(), "the GPU isn't initialized");
  EXPECT_EXIT(
      {
        gpu::init(nullptr);
        gpu::init(nullptr);
      },
      testing::ExitedWithCode(1), "The GPU was initialized twice\\.");
}

// For the Destroyed reason the handler returns, which the child shows by reaching exit(3). Any
// other reason ends the run with code 1 and prints the message.
TEST(GpuContextDeath, DeviceLostEndsTheRunUnlessDestroyed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        gpu::on_device_lost(WGPUDeviceLostReason_Destroyed, "dropped");
        std::exit(3);
      },
      testing::ExitedWithCode(3), "");
  EXPECT_EXIT(gpu::on_device_lost(WGPUDeviceLostReason_Unknown, "driver reset"), testing::ExitedWithCode(1),
              "GPU device lost: driver reset");
}

// wait_idle returns once the work is done, and a Success status returns too.
TEST(GpuContextDeath, AFailedWaitEndsTheRunWithTheGpuReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        gpu::init(nullptr);
        gpu::wait_idle();  // nothing failed: the wait returns
        gpu::on_work_done(WGPUQueueWorkDoneStatus_Success, "");
        std::exit(3);
      },
      testing::ExitedWithCode(3), "");
  // Error ends the run with code 1 and prints the GPU's own message.
  EXPECT_EXIT(gpu::on_work_done(WGPUQueueWorkDoneStatus_Error, "queue lost its device"), testing::ExitedWithCode(1),
              "queue lost its device");
  // A status with no message is reported by its number, here 2 for CallbackCancelled.
  EXPECT_EXIT(gpu::on_work_done(WGPUQueueWorkDoneStatus_CallbackCancelled, ""), testing::ExitedWithCode(1),
              "The GPU couldn't finish its work \\(status 2\\)\\.");
}

// on_gpu_error prints a "[gpu] " line and returns. The oversized buffer then raises a real
// validation error, which poll() delivers before stderr capture stops.
TEST(GpuContext, UncapturedErrorsArePrintedAndTheRunGoesOn) {
  test::context();
  testing::internal::CaptureStderr();
  gpu::on_gpu_error(WGPUErrorType_Validation, "something odd");
  // A real validation error: a buffer larger than any limit.
  WGPUBufferDescriptor d{};
  d.label = gpu::sv("too-big");
  d.usage = WGPUBufferUsage_Storage;
  // A buffer of 2^62 bytes is larger than any limit, so creating it fails validation.
  d.size = uint64_t(1) << 62;
  gpu::Buffer b(wgpuDeviceCreateBuffer(test::context().device, &d));
  gpu::poll();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[gpu] something odd\n"), std::string::npos) << err;
  // The first and last "[gpu] " differ only if at least two error lines were printed.
  EXPECT_NE(err.find("[gpu] "), err.rfind("[gpu] ")) << err;
  EXPECT_NE(err.find("too-big"), std::string::npos) << err;
}

TEST(GpuContextDeath, AWindowWithoutHandlesCannotBeDrawnInto) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The default window holds neither a display nor a window handle, so init cannot draw into it
  // and exits with code 1.
  gpu::NativeWindow window;  // Xlib with no display and no window
  EXPECT_EXIT(gpu::init(&window), testing::ExitedWithCode(1), "Couldn't draw into the window: ");
}

// Run as a child process by the test below.
TEST(Child, DISABLED_InitHeadless) { gpu::init(nullptr); }

TEST(GpuContext, DebugLinesFollowTheVariable) {
  std::string self = test::self_path();
  // The variable is set to an empty string, and that alone turns the debug lines on. The headless
  // child then prints adapter and backend lines but no surface line.
  auto with = test::run_child({self, "--gtest_also_run_disabled_tests", "--gtest_filter=Child.DISABLED_InitHeadless"},
                              {{"KIVRAN_GPU_DEBUG", ""}}, 120);
  EXPECT_EQ(with.exit_code, 0) << with.err;
  EXPECT_NE(with.err.find("[gpu] adapter: "), std::string::npos) << with.err;
  EXPECT_NE(with.err.find(", backend "), std::string::npos) << with.err;
  EXPECT_EQ(with.err.find("[gpu] surface"), std::string::npos) << with.err;
  // With the variable unset, nothing tagged "[gpu]" is printed.
  auto without = test::run_child({self, "--gtest_also_run_disabled_tests", "--gtest_filter=Child.DISABLED_InitHeadless"},
                                 {{"KIVRAN_GPU_DEBUG", std::nullopt}}, 120);
  EXPECT_EQ(without.exit_code, 0) << without.err;
  EXPECT_EQ(without.err.find("[gpu]"), std::string::npos) << without.err;
}

TEST(GpuContext, NoAdapterWhenTheSoftwareDriverCannotLoad) {
  // Without a GPU the only adapter is Mesa's software one; pointing Mesa at no drivers removes it.
  auto child = test::run_child({test::self_path(), "--gtest_also_run_disabled_tests",
                                "--gtest_filter=Child.DISABLED_InitHeadless"},
                               {{"LIBGL_DRIVERS_PATH", "/nonexistent"}, {"MESA_LOADER_DRIVER_OVERRIDE", "none"},
                                {"VK_ICD_FILENAMES", "/nonexistent.json"}},
                               120);
  // A zero exit means some adapter survived without Mesa's drivers, so the check cannot apply on
  // this machine and the test is skipped.
  if (child.exit_code == 0) GTEST_SKIP() << "this machine has a GPU adapter that does not need Mesa's drivers";
  EXPECT_EQ(child.exit_code, 1) << child.err;
  EXPECT_NE(child.err.find("No GPU adapter: "), std::string::npos) << child.err;
}

}  // namespace
