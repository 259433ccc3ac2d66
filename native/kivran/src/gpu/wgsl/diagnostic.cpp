// Diagnostics of WGSL texts: the line and column of a place, counted by WGSL's line breaks, and
// the rendering in the usual compiler layout with a short excerpt of the line.
#include <algorithm>
#include <utility>

#include "gpu/wgsl/lexer.h"
#include "gpu/wgsl/reader.h"
#include "util/utf8.h"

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

// A source line is shown as at most this many characters around the column, and every line of a
// message or note is cut to at most this many: a diagnostic of a text with one long line stays short.
constexpr size_t kShownCharacters = 120;
constexpr size_t kShownBeforeColumn = 40;
constexpr size_t kMessageCharacters = 400;

// Each line of `text` cut to kMessageCharacters.
std::string cut_lines(std::string_view text) {
  std::string out;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    out += utf8::excerpt(text.substr(start, end - start), kMessageCharacters);
    if (end < text.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace

WgslDiagnostic diagnostic_at_offset(std::string_view source, size_t offset, size_t length, std::string message) {
  WgslDiagnostic d;
  d.message = std::move(message);
  offset = std::min(offset, source.size());
  auto [line, line_start] = line_of(source, offset);
  d.line = line;
  d.column = uint32_t(utf8::count(source.substr(line_start, offset - line_start)) + 1);
  d.length = uint32_t(std::max<size_t>(1, utf8::count(source.substr(offset, length))));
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
  // The characters shown: all of a short line, else a window from a little before the column.
  const size_t col = d.column > 0 ? d.column - 1 : 0;
  const size_t at = std::min(col, utf8::count(text));
  const size_t first = utf8::count(text) > kShownCharacters && at > kShownBeforeColumn ? at - kShownBeforeColumn : 0;
  const size_t from = utf8::advance(text, 0, first), to = utf8::advance(text, from, kShownCharacters);
  const std::string_view shown = text.substr(from, to - from);
  const std::string_view cut = "\u2026";
  std::string number = std::to_string(d.line);
  std::string pad(number.size() + 1, ' ');
  std::string out = d.severity + ": " + cut_lines(d.message) + "\n";
  out += pad + "┌─ " + std::string(file_name) + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + "\n";
  out += pad + "│\n";
  out += number + " │ " + std::string(from > 0 ? cut : "") + std::string(shown) +
         std::string(to < text.size() ? cut : "") + "\n";
  // One blank (a tab under a tab) per character before the column, then the carets.
  std::string marks(from > 0 ? 1 : 0, ' ');
  size_t i = 0;
  for (size_t n = first; n < col; ++n) {
    marks += i < shown.size() && shown[i] == '\t' ? '\t' : ' ';
    if (i < shown.size()) i += utf8::decode(shown, i).length;
  }
  size_t available = i < shown.size() ? utf8::count(shown.substr(i)) : 1;
  marks += std::string(std::max<size_t>(1, std::min<size_t>(d.length, available)), '^');
  out += pad + "│ " + marks;
  if (!d.label.empty()) out += ' ' + cut_lines(d.label);
  out += "\n";
  out += pad + "│\n";
  for (const auto& note : d.notes) out += pad + "= note: " + cut_lines(note) + "\n";
  return out;
}

}  // namespace gpu
