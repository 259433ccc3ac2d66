// A minimal TrueType font built in memory for tests: three empty glyphs (.notdef, "A", "V"),
// 1000 units per em, advances of 500 and a legacy kerning table holding the pair "AV".
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace test {

// Builds each table's bytes, then writes the font header, one 16-byte directory record per table
// in the order the tables were added, and the tables themselves, each padded to a multiple of 4
// bytes.
inline std::vector<uint8_t> tiny_font(int16_t av_kerning = -80, bool with_kern_table = true) {
  struct Bytes {
    std::vector<uint8_t> b;
    // Writes big-endian, keeping only the low 16 bits of the value.
    void u16(uint32_t v) {
      b.push_back(static_cast<uint8_t>(v >> 8));
      b.push_back(static_cast<uint8_t>(v));
    }
    void u32(uint32_t v) {
      u16(v >> 16);
      u16(v & 0xFFFF);
    }
    void zeros(size_t n) { b.insert(b.end(), n, 0); }
  };
  std::vector<std::pair<std::string, Bytes>> tables;
  auto table = [&](const char* tag) -> Bytes& { return tables.emplace_back(tag, Bytes{}).second; };

  Bytes& cmap = table("cmap");
  cmap.u16(0), cmap.u16(1), cmap.u16(3), cmap.u16(1), cmap.u32(12);
  // Three segments, since the segment count is given doubled as 6.
  cmap.u16(4), cmap.u16(40), cmap.u16(0), cmap.u16(6), cmap.u16(4), cmap.u16(1), cmap.u16(2);
  for (uint32_t v : {0x41u, 0x56u, 0xFFFFu}) cmap.u16(v);  // end codes
  cmap.u16(0);
  for (uint32_t v : {0x41u, 0x56u, 0xFFFFu}) cmap.u16(v);  // start codes
  // The deltas map 'A' to glyph 1 and 'V' to glyph 2, for example 0x41 + ((1 - 0x41) & 0xFFFF) =
  // 0x10001, which wraps to 1; code 0xFFFF plus 1 wraps to glyph 0.
  for (uint32_t v : {(1u - 0x41u) & 0xFFFF, (2u - 0x56u) & 0xFFFF, 1u}) cmap.u16(v);
  cmap.zeros(6);  // no range offsets

  Bytes& glyf = table("glyf");
  glyf.zeros(4);

  Bytes& head = table("head");
  head.u32(0x00010000), head.u32(0x00010000), head.u32(0), head.u32(0x5F0F3CF5);
  head.u16(0x000B), head.u16(1000);
  head.zeros(16);                                     // created, modified
  head.u16(0), head.u16(0), head.u16(500), head.u16(800);  // bounding box
  head.u16(0), head.u16(8), head.u16(2), head.u16(0), head.u16(0);

  Bytes& hhea = table("hhea");
  hhea.u32(0x00010000), hhea.u16(800), hhea.u16(static_cast<uint16_t>(-200)), hhea.u16(0);
  hhea.u16(500), hhea.u16(0), hhea.u16(0), hhea.u16(500), hhea.u16(1), hhea.u16(0), hhea.u16(0);
  hhea.zeros(8), hhea.u16(0), hhea.u16(3);

  Bytes& hmtx = table("hmtx");
  // Advance 500 and left side bearing 0 for each of the three glyphs.
  for (int i = 0; i < 3; i++) hmtx.u16(500), hmtx.u16(0);

  if (with_kern_table) {
    Bytes& kern = table("kern");
    kern.u16(0), kern.u16(1);
    kern.u16(0), kern.u16(20), kern.u16(0x0001), kern.u16(1), kern.u16(6), kern.u16(0), kern.u16(0);
    // Glyph 1 then glyph 2, the value in two's complement, so the default -80 is written as
    // 0xFFB0.
    kern.u16(1), kern.u16(2), kern.u16(static_cast<uint16_t>(av_kerning));
  }

  Bytes& loca = table("loca");
  loca.zeros(8);

  Bytes& maxp = table("maxp");
  maxp.u32(0x00010000), maxp.u16(3);
  maxp.zeros(26);

  Bytes out;
  const uint32_t n = static_cast<uint32_t>(tables.size());
  // With the kern table there are 8 tables, so 8 * 16 - 128 gives 0.
  out.u32(0x00010000), out.u16(n), out.u16(128), out.u16(3), out.u16(n * 16 - 128);
  // The first table starts after the 12-byte header and the directory records.
  uint32_t offset = 12 + 16 * n;
  for (auto& [tag, bytes] : tables) {
    for (char c : tag) out.b.push_back(static_cast<uint8_t>(c));
    // Checksums are written as 0.
    out.u32(0), out.u32(offset), out.u32(static_cast<uint32_t>(bytes.b.size()));
    // Rounds up to a multiple of 4, so a 5-byte table moves the next offset by 8.
    offset += static_cast<uint32_t>((bytes.b.size() + 3) & ~size_t{3});
  }
  for (auto& [tag, bytes] : tables) {
    out.b.insert(out.b.end(), bytes.b.begin(), bytes.b.end());
    // Pads to the rounded length used for the offsets above.
    out.zeros(((bytes.b.size() + 3) & ~size_t{3}) - bytes.b.size());
  }
  return out.b;
}

}  // namespace test
