// Uniform sets and the byte copy of a uniform buffer, without a GPU.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gpu/uniforms.h"

namespace {

float at(const std::vector<uint8_t>& bytes, size_t offset) {
  float f;
  std::memcpy(&f, bytes.data() + offset, 4);
  return f;
}

TEST(UniformSet, PushesPackWithoutGapsAndExtendCopiesFields) {
  std::vector<float> list = {7, 8, 9};
  gpu::UniformSet set;
  set.scalar("a", 1.5).vec4("b", 1, 2, 3, 4).vec2("c", 5, 6).array("d", list);
  ASSERT_EQ(set.fields.size(), 4u);
  EXPECT_EQ(set.fields[1].offset, 1u);  // no alignment gap after a scalar
  EXPECT_EQ(set.fields[1].count, 4u);
  EXPECT_EQ(set.fields[2].offset, 5u);
  EXPECT_EQ(set.fields[3].offset, 7u);
  EXPECT_EQ(set.values, (std::vector<float>{1.5f, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(gpu::UniformSet().scalar("x", 0.1).values[0], 0.1f);  // nearest 32-bit float

  gpu::UniformSet twice = set;
  twice.extend(twice);
  ASSERT_EQ(twice.fields.size(), 8u);
  EXPECT_EQ(twice.values.size(), 20u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(twice.fields[i + 4].name, set.fields[i].name);
    EXPECT_EQ(twice.fields[i + 4].offset, set.fields[i].offset + 10);
    EXPECT_EQ(twice.fields[i + 4].count, set.fields[i].count);
  }
}

const std::vector<gpu::UniformMember> kMembers = {
    {"s", 0, 4}, {"v4", 16, 16}, {"v3", 32, 12}, {"tail", 44, 4}, {"wake", 48, 512}, {"count", 560, 4}};

TEST(UniformBytes, ApplyCopiesByNameCutToTheMember) {
  std::vector<uint8_t> bytes(576, 0);
  std::vector<float> wake(128);
  for (size_t i = 0; i < wake.size(); ++i) wake[i] = float(i + 1);
  gpu::UniformSet set;
  set.scalar("s", 1.5)
      .vec4("unknown", 9, 9, 9, 9)
      .vec4("v3", 1, 2, 3, 99)  // cut to x, y, z: "tail" keeps its bytes
      .vec2("v4", 5, 6)         // only x and y
      .array("wake", wake)
      .scalar("s", 2.0);  // a later field with the same name wins
  std::memcpy(bytes.data() + 44, "\x01\x02\x03\x04", 4);
  float z = 7, w = 8;
  std::memcpy(bytes.data() + 24, &z, 4);
  std::memcpy(bytes.data() + 28, &w, 4);
  gpu::apply_uniforms(kMembers, bytes, set);
  EXPECT_EQ(at(bytes, 0), 2.0f);
  EXPECT_EQ(at(bytes, 16), 5.0f);
  EXPECT_EQ(at(bytes, 20), 6.0f);
  EXPECT_EQ(at(bytes, 24), 7.0f);  // kept
  EXPECT_EQ(at(bytes, 28), 8.0f);
  EXPECT_EQ(at(bytes, 40), 3.0f);
  EXPECT_EQ(std::memcmp(bytes.data() + 44, "\x01\x02\x03\x04", 4), 0);
  EXPECT_EQ(at(bytes, 48), 1.0f);
  EXPECT_EQ(at(bytes, 48 + 508), 128.0f);  // 128 floats fill all 512 bytes
  EXPECT_EQ(at(bytes, 560), 0.0f);         // the member after the array is untouched
}

TEST(UniformBytes, ShortArraysAndVectorsOnScalarsWritePartially) {
  std::vector<uint8_t> bytes(576, 0xAB);
  std::vector<float> half(64, 1.0f);
  gpu::apply_uniforms(kMembers, bytes, gpu::UniformSet().array("wake", half).vec4("s", 4, 5, 6, 7));
  EXPECT_EQ(at(bytes, 48 + 252), 1.0f);  // first 256 bytes filled
  EXPECT_EQ(bytes[48 + 256], 0xAB);      // the rest kept
  EXPECT_EQ(at(bytes, 0), 4.0f);         // a vec4 on an f32 writes only x
  EXPECT_EQ(bytes[4], 0xAB);
}

TEST(UniformBytes, WriteRawBytesByName) {
  std::vector<uint8_t> bytes(576, 0);
  uint32_t frame = 0xDEADBEEF;
  EXPECT_TRUE(gpu::write_uniform(kMembers, bytes, "count", &frame, sizeof frame));
  uint32_t back = 0;
  std::memcpy(&back, bytes.data() + 560, 4);
  EXPECT_EQ(back, frame);
  double wide[4] = {1, 2, 3, 4};  // 32 bytes onto a 12-byte member: cut
  EXPECT_TRUE(gpu::write_uniform(kMembers, bytes, "v3", wide, sizeof wide));
  EXPECT_EQ(bytes[44], 0);
  EXPECT_FALSE(gpu::write_uniform(kMembers, bytes, "missing", &frame, 4));
  gpu::apply_uniforms({}, bytes, gpu::UniformSet().scalar("count", 1));  // no members: nothing changes
  std::memcpy(&back, bytes.data() + 560, 4);
  EXPECT_EQ(back, frame);
}

}  // namespace
