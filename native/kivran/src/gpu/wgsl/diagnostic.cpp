// Diagnostics of WGSL texts: the line and column of a place, counted by WGSL's line breaks, and
// the rendering in the usual compiler layout.
#include <algorithm>
#include <utility>

#include "gpu/wgsl/lexer.h"
#include "gpu/wgsl/reader.h"

namespace gpu {
namespace {

// The line (from 1) that `offset` lies on and where that line starts, counting WGSL line breaks.
std::pair<uint32_t, size_t> line_of(std::string_view source, size_t offset) {
  uint32_t line = 1;
  size_t start = 0;
  for (size_t i = 0; i < offset;) {
    size_t n = line_break_at(source, i);
    if (n == 0) {
      ++i;
      continue;
    }
    i += n;
    if (i > offset) break;  // the offset is inside a two-byte or longer break
    ++line;
    start = i;
  }
  return {line, start};
}

// The characters (code points) of UTF-8 text: its bytes that are not continuation bytes.
size_t characters(std::string_view text) {
  return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

WgslDiagnostic diagnostic_at_offset(std::string_view source, size_t offset, size_t length, std::string message) {
  WgslDiagnostic d;
  d.message = std::move(message);
  offset = std::min(offset, source.size());
  auto [line, line_start] = line_of(source, offset);
  d.line = line;
  d.column = uint32_t(characters(source.substr(line_start, offset - line_start)) + 1);
  d.length = uint32_t(std::max<size_t>(1, characters(source.substr(offset, length))));
  return d;
}

std::string render_diagnostic(std::string_view source, const WgslDiagnostic& d, std::string_view file_name) {
  // The text of the diagnostic's line.
  std::string_view text;
  {
    uint32_t line = 1;
    size_t start = 0, i = 0;
    while (i < source.size() && line < d.line) {
      size_t n = line_break_at(source, i);
      i += n == 0 ? 1 : n;
      if (n > 0) {
        ++line;
        start = i;
      }
    }
    if (line == d.line) {
      size_t end = start;
      while (end < source.size() && line_break_at(source, end) == 0) ++end;
      text = source.substr(start, end - start);
    }
  }
  std::string number = std::to_string(d.line);
  std::string pad(number.size() + 1, ' ');
  std::string out = d.severity + ": " + d.message + "\n";
  out += pad + "┌─ " + std::string(file_name) + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + "\n";
  out += pad + "│\n";
  out += number + " │ " + std::string(text) + "\n";
  // One blank (a tab under a tab) per character before the column, then the carets.
  std::string marks;
  size_t col = d.column > 0 ? d.column - 1 : 0, i = 0;
  for (size_t n = 0; n < col; ++n) {
    marks += i < text.size() && text[i] == '\t' ? '\t' : ' ';
    if (i < text.size()) i += std::max<size_t>(1, decode_utf8(text, i).length);
  }
  size_t available = i < text.size() ? characters(text.substr(i)) : 1;
  marks += std::string(std::max<size_t>(1, std::min<size_t>(d.length, available)), '^');
  out += pad + "│ " + marks;
  if (!d.label.empty()) out += " " + d.label;
  out += "\n";
  out += pad + "│\n";
  for (const auto& note : d.notes) out += pad + "= note: " + note + "\n";
  return out;
}

}  // namespace gpu
