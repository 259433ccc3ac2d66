// A small WGSL reader for reflection: the layout of the struct `Uniforms` by the WGSL memory
// layout rules, the resources of bind group 0 and the bindings the entry points reach, and a
// renderer for diagnostics in the usual compiler layout. It needs no GPU. Its stages, one file
// each: lexer.cpp cuts the text into tokens (xid.cpp holds the Unicode identifier classes);
// reader.cpp reads the module's declarations into the records of module.h, keeping function
// bodies as token ranges; layout.cpp lays out types and structs; constant.cpp evaluates the
// constant expressions that counts and attributes name, with the constructors and member access
// of value.cpp, on the scalars of scalar.cpp: the integers of integer.cpp (abstract-int exact, i32
// and u32 wrapping modulo 2^32) and the floats of floating.cpp (abstract-float and f32, rounded to
// their type after each operation); uses.cpp follows each entry point's body and calls to the
// globals it uses; diagnostic.cpp places and renders messages by line and character.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gpu {

struct UniformMember {
  std::string name;
  uint32_t offset = 0;  // bytes from the start of the struct
  uint32_t size = 0;    // bytes of the member's type
};

struct ShaderResource {
  std::string name;
  uint32_t binding = 0;
};

struct EntryPoint {
  std::string name;
  std::string stage;  // "vertex", "fragment" or "compute"
};

struct WgslReflection {
  std::vector<UniformMember> members;
  uint32_t uniform_size = 0;
  std::vector<ShaderResource> resources;
  std::vector<EntryPoint> entry_points;
  std::vector<uint32_t> used;
};

// One message about a place in a source text; line and column count from 1, column and length in
// characters (code points).
struct WgslDiagnostic {
  std::string severity = "error";
  std::string message;
  uint32_t line = 1;
  uint32_t column = 1;
  uint32_t length = 1;
  std::string label;               // text after the carets (may be empty)
  std::vector<std::string> notes;  // "= note: ..." lines
};

struct WgslParse {
  std::optional<WgslReflection> reflection;  // set when the text parsed
  WgslDiagnostic error;                      // otherwise why not
};

WgslParse reflect_wgsl(std::string_view source);

// Renders a diagnostic for a source named `file_name` (plain text, no colour):
//   error: message
//     ┌─ wgsl:3:7
//     │
//   3 │     let x: f32 = 1u;
//     │       ^ label
WgslDiagnostic diagnostic_at_offset(std::string_view source, size_t offset, size_t length, std::string message);
std::string render_diagnostic(std::string_view source, const WgslDiagnostic& diagnostic,
                              std::string_view file_name = "wgsl");

}  // namespace gpu
