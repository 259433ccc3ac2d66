// PNG files as 8-bit RGBA pixels (rows top to bottom, 4 bytes per pixel, no row gap).
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "platform/output_file.h"

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;
};

// Decodes with a 64 MiB memory limit; none on any failure, silently.
std::optional<RgbaImage> load_png(const std::filesystem::path& path);
// Writes an 8-bit RGBA, non-interlaced PNG, creating parent folders. True only when the whole
// file (header, data, end chunk) was written and closed without error; else it says why.
// The file is written as platform::write_whole_file writes: a failed write leaves the previous file.
platform::WriteResult save_png(const std::filesystem::path& path, uint32_t width, uint32_t height,
                               std::span<const uint8_t> rgba);
// Whether an RGBA image of that size and byte count can be encoded (PNG sides are 1 .. 2^31 - 1).
bool png_size_valid(uint32_t width, uint32_t height, uint64_t bytes);

std::vector<uint8_t> gray_to_rgba(std::span<const uint8_t> gray);
std::vector<uint8_t> rgb_to_rgba(std::span<const uint8_t> rgb);
std::vector<uint8_t> gray_alpha_to_rgba(std::span<const uint8_t> gray_alpha);
