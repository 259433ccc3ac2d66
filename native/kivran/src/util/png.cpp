// PNG reading and writing through libpng's classic API.
#include "util/png.h"

#include "platform/platform.h"
#include "platform/output_file.h"

#include <png.h>

#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace {
// Caps both libpng's allocation for any one chunk and the decoded pixel buffer; 4096×4096 RGBA is
// 67108864 bytes, exactly at the cap and accepted, while one more column is refused.
constexpr size_t kMemoryLimit = 67108864;  // 64 MiB

// Closes the stream on every return from load_png, including the return after a longjmp back into
// it.
struct File {
  FILE* f = nullptr;
  ~File() {
    if (f) std::fclose(f);
  }
};

// The encoder's own words for what failed, kept where the caller asked for them.
void on_png_error(png_structp png, png_const_charp message) {
  // Only encode_png passes an error pointer (&fault), so load_png's messages are dropped; the
  // longjmp lands in the caller's setjmp and this never returns.
  if (auto* fault = static_cast<std::string*>(png_get_error_ptr(png))) *fault = message;
  longjmp(png_jmpbuf(png), 1);
}
// Warnings are discarded, so only errors stop a read or write.
void on_png_warning(png_structp, png_const_charp) {}
}  // namespace

std::vector<uint8_t> gray_to_rgba(std::span<const uint8_t> gray) {
  std::vector<uint8_t> out(gray.size() * 4);
  for (size_t i = 0; i < gray.size(); i++) {
    // Gray copied into red, green and blue with full alpha: 0x40 becomes 40 40 40 FF.
    out[i * 4 + 0] = out[i * 4 + 1] = out[i * 4 + 2] = gray[i];
    out[i * 4 + 3] = 255;
  }
  return out;
}

std::vector<uint8_t> rgb_to_rgba(std::span<const uint8_t> rgb) {
  // Trailing bytes that make no whole pixel are ignored: 7 bytes give 2 pixels and 8 output bytes.
  size_t n = rgb.size() / 3;
  std::vector<uint8_t> out(n * 4);
  for (size_t i = 0; i < n; i++) {
    out[i * 4 + 0] = rgb[i * 3 + 0];
    out[i * 4 + 1] = rgb[i * 3 + 1];
    out[i * 4 + 2] = rgb[i * 3 + 2];
    out[i * 4 + 3] = 255;
  }
  return out;
}

std::vector<uint8_t> gray_alpha_to_rgba(std::span<const uint8_t> ga) {
  size_t n = ga.size() / 2;
  std::vector<uint8_t> out(n * 4);
  for (size_t i = 0; i < n; i++) {
    out[i * 4 + 0] = out[i * 4 + 1] = out[i * 4 + 2] = ga[i * 2];
    // The second byte of each pair is kept as alpha.
    out[i * 4 + 3] = ga[i * 2 + 1];
  }
  return out;
}

std::optional<RgbaImage> load_png(const std::filesystem::path& path) {
  File file;
  file.f = platform::open_file(path, "rb");
  // A file that can't be opened gives none, like every other failure here.
  if (!file.f) return std::nullopt;
  std::setvbuf(file.f, nullptr, _IOFBF, 8192);

  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
  if (!png) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::nullopt;
  }
  // Everything that must survive a longjmp lives outside the guarded region.
  auto buffer = std::make_unique<std::vector<uint8_t>>();
  auto rows = std::make_unique<std::vector<png_bytep>>();
  png_uint_32 width = 0, height = 0;
  int color = 0;
  size_t rowbytes = 0;
  // Every libpng error and both explicit longjmps below return here, after the structs are freed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  png_set_chunk_malloc_max(png, kMemoryLimit);
  png_init_io(png, file.f);
  png_read_info(png, info);
  int bit_depth = png_get_bit_depth(png, info);
  color = png_get_color_type(png, info);
  // These requests make every decoded sample 8 bits, with palettes expanded to colour and tRNS
  // transparency to an alpha channel, so only the four colour types in the switch should reach the
  // conversion.
  if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (bit_depth == 16) png_set_strip_16(png);
  // Lets png_read_image return whole deinterlaced rows.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  width = png_get_image_width(png, info);
  height = png_get_image_height(png, info);
  // Read again after png_read_update_info, because the transforms change the colour type: a
  // palette image with tRNS now reports RGBA.
  color = png_get_color_type(png, info);
  rowbytes = png_get_rowbytes(png, info);
  // Refuses a size whose rowbytes × height would wrap size_t, before that product is used at all.
  if (height != 0 && rowbytes > std::numeric_limits<size_t>::max() / height) longjmp(png_jmpbuf(png), 1);
  if (rowbytes * height > kMemoryLimit) longjmp(png_jmpbuf(png), 1);
  buffer->assign(rowbytes * height, 0);
  rows->resize(height);
  // Rows sit back to back in one buffer with no gap, which the conversions below rely on.
  for (png_uint_32 y = 0; y < height; y++) (*rows)[y] = buffer->data() + y * rowbytes;
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);

  RgbaImage image;
  image.width = width;
  image.height = height;
  std::span<const uint8_t> used(buffer->data(), rowbytes * height);
  switch (color) {
    case PNG_COLOR_TYPE_RGBA: image.pixels.assign(used.begin(), used.end()); break;
    case PNG_COLOR_TYPE_GRAY: image.pixels = gray_to_rgba(used); break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: image.pixels = gray_alpha_to_rgba(used); break;
    case PNG_COLOR_TYPE_RGB: image.pixels = rgb_to_rgba(used); break;
    default: return std::nullopt;
  }
  return image;
}

namespace {
// Encodes the image into an open stream; false when the encoder fails, with its words in `fault`.
bool encode_png(FILE* f, uint32_t width, uint32_t height, std::span<const uint8_t> rgba, std::string& fault) {
  // Passing &fault lets on_png_error store the encoder's message for save_png.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &fault, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    if (png) png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Allocated before setjmp so that it survives a longjmp.
  auto rows = std::make_unique<std::vector<png_bytep>>(height);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The size_t cast keeps y × width × 4 from wrapping in 32 bits; row y of a 3-wide image starts
  // at byte 12y.
  for (uint32_t y = 0; y < height; y++) (*rows)[y] = const_cast<png_bytep>(rgba.data() + size_t(y) * width * 4);
  png_write_image(png, rows->data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
}  // namespace

platform::WriteResult save_png(const std::filesystem::path& path, uint32_t width, uint32_t height,
                               std::span<const uint8_t> rgba) {
  // The size is checked before anything is opened, so an image that cannot be encoded never
  // touches the file already there.
  if (!png_size_valid(width, height, rgba.size())) return {"a PNG can't hold an image of that size"};
  // An encoder that fails on its own (no system error) is named with its words.
  std::string fault;
  bool own_fault = false;
  platform::WriteResult written = platform::write_whole_file(path, [&](FILE* f) {
    // Cleared so that a non-zero errno afterwards means a system call failed during encoding.
    errno = 0;
    const bool encoded = encode_png(f, width, height, rgba, fault);
    // A failure counts as the encoder's own only when neither errno nor the stream reports an
    // error; otherwise write_whole_file's reason is kept.
    own_fault = !encoded && errno == 0 && !std::ferror(f);
    return encoded;
  });
  if (!written && own_fault) {
    // Lower-cases the first letter to suit the sentence it joins: a message "Foo" gives "the PNG
    // encoder failed: foo".
    if (!fault.empty()) fault[0] = char(std::tolower(static_cast<unsigned char>(fault[0])));
    written.reason = "the PNG encoder failed" + (fault.empty() ? std::string() : ": " + fault);
  }
  return written;
}

bool png_size_valid(uint32_t width, uint32_t height, uint64_t bytes) {
  // The bytes must be exactly width × height × 4, e.g. 24 for 3×2; with each side at most 2^31 − 1
  // the 64-bit product can't overflow.
  return width != 0 && height != 0 && width <= 0x7fffffffu && height <= 0x7fffffffu &&
         bytes == uint64_t(width) * height * 4;
}
