// Render targets (ids, resize, depth) and the texture read-back with its row pitch.
#include <gtest/gtest.h>

#include "gpu/resources.h"
#include "gpu/target.h"
#include "gpu_support.h"

namespace {

// Ids come from one counter across all targets, and with_depth takes a single id for colour and
// depth together. A resize to the same size keeps both id and texture; a changed size takes the
// next free id, so a gets c.id + 1 and b then c.id + 2.
TEST(RenderTarget, IdsAreProcessWideAndResizeRenewsThem) {
  test::context();
  gpu::RenderTarget a = gpu::RenderTarget::create(16, 8, WGPUTextureFormat_RGBA16Float, "kivran-cave");
  gpu::RenderTarget b = gpu::RenderTarget::with_depth(16, 8, WGPUTextureFormat_RGBA8Unorm, "kivran-maples");
  gpu::RenderTarget c = gpu::RenderTarget::create(4, 4, WGPUTextureFormat_R8Unorm, "fluid");
  EXPECT_GE(a.id, 1u);
  EXPECT_EQ(b.id, a.id + 1);  // with_depth takes one id
  EXPECT_EQ(c.id, b.id + 1);
  EXPECT_EQ(a.label, "kivran-cave");
  EXPECT_EQ(wgpuTextureGetFormat(a.texture.get()), WGPUTextureFormat_RGBA16Float);

  WGPUTexture before = a.texture.get();
  a.resize(16, 8);
  // a, b and c took consecutive ids, so an unchanged size has left a's id where it began.
  EXPECT_EQ(a.id, c.id - 2);
  EXPECT_EQ(a.texture.get(), before);

  a.resize(16, 9);  // one side changed
  EXPECT_EQ(a.id, c.id + 1);
  EXPECT_EQ(a.height, 9u);
  EXPECT_EQ(wgpuTextureGetHeight(a.texture.get()), 9u);
  EXPECT_FALSE(a.depth.has_value());

  b.resize(32, 8);
  EXPECT_EQ(b.id, c.id + 2);
  ASSERT_TRUE(b.depth.has_value());
  // Resizing b renews its depth texture too, at the new width and in Depth24Plus.
  EXPECT_EQ(wgpuTextureGetWidth(b.depth->texture.get()), 32u);
  EXPECT_EQ(wgpuTextureGetFormat(b.depth->texture.get()), WGPUTextureFormat_Depth24Plus);
  EXPECT_EQ(b.format, WGPUTextureFormat_RGBA8Unorm);
  EXPECT_EQ(b.label, "kivran-maples");
}

// read_row_pitch rounds a row of w × 4 bytes up to WebGPU's 256-byte copy alignment: 400 becomes
// 512, 256 stays 256 and 260 becomes 512. read_texture still returns tight rows of w × 4 bytes.
TEST(ReadTexture, RowPitchAndTightRows) {
  test::context();
  struct Case {
    uint32_t w, h, pitch;
  } cases[] = {{100, 1, 512}, {64, 2, 256}, {65, 2, 512}};
  for (const auto& c : cases) {
    EXPECT_EQ(gpu::read_row_pitch(c.w), c.pitch);
    gpu::Texture t = gpu::create_texture("src", c.w, c.h, WGPUTextureFormat_RGBA8Unorm,
                                         WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst);
    std::vector<uint8_t> bytes(size_t(c.w) * c.h * 4);
    // i / 251 shifts the pattern so that it does not simply repeat every 256 bytes.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + i / 251);
    gpu::write_texture(t.get(), bytes.data(), bytes.size(), c.w * 4, c.w, c.h);
    auto back = gpu::read_texture(t.get(), c.w, c.h);
    ASSERT_TRUE(back.has_value()) << c.w;
    EXPECT_EQ(back->size(), size_t(c.w) * c.h * 4);
    EXPECT_EQ(*back, bytes) << c.w << "x" << c.h;
  }
}

TEST(ReadTexture, ACopyPastTheDeviceLimitsIsRefusedInItsOwnWords) {
  test::context();
  gpu::Texture t = gpu::create_texture("small", 4, 4, WGPUTextureFormat_RGBA8Unorm, WGPUTextureUsage_CopySrc);
  // Rows of 65536 bytes, one more of them than the buffer limit holds.
  const uint64_t limit = gpu::gpu().limits.maxBufferSize;
  // With 16384-pixel rows of 65536 bytes, limit / 65536 + 1 rows is one row more than the buffer
  // limit allows.
  const uint32_t rows = uint32_t(limit / 65536 + 1);
  struct Case {
    uint32_t w, h;
    std::string reason;
  } cases[] = {
      {16384, rows,
       "its " + std::to_string(uint64_t(rows) * 65536) + " bytes pass the GPU's buffer limit of " +
           std::to_string(limit) + " bytes"},
      {UINT32_MAX, 1, "its rows of 17179869184 bytes pass the copy's row limit of 4294967295 bytes"},
  };
  // The texture is only 4×4; the sizes are refused before any GPU work, so the mismatch never
  // reaches the device. For UINT32_MAX, 4 × 4294967295 = 17179869180 bytes rounds up to
  // 17179869184, past the 32-bit row limit.
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    auto back = gpu::read_texture(t.get(), c.w, c.h);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(back.has_value()) << c.w << "x" << c.h;
    // Not a validation error or a failed mapping: nothing was asked of the GPU.
    EXPECT_EQ(err, "Couldn't read the texture back: " + c.reason + "\n") << c.w << "x" << c.h;
  }
}

}  // namespace
