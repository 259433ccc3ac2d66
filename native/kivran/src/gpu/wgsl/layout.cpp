// The memory layout of a module's types by the WGSL layout rules: size and alignment of each
// predeclared and declared type, the offsets of struct members with their @align and @size.
#include "gpu/wgsl/layout.h"

#include <algorithm>

#include "gpu/wgsl/constant.h"

namespace gpu::wgsl {
namespace {

struct Layouter {
  Module& module;

  // An attribute's value within [least, UINT32_MAX], or a diagnostic.
  uint32_t attribute_number(const Attribute& a, int64_t least) {
    const Token at{Tok::Attr, "@" + a.name, a.offset};
    const std::string what =
        std::string("expected a ") + (least > 0 ? "positive" : "non-negative") + " integer in @" + a.name;
    const int64_t v = layout_number(module, a.args[0], least, at, what);
    if (v > int64_t(UINT32_MAX)) throw ParseError{a.offset, at.text.size(), what, "here"};
    return uint32_t(v);
  }

  // The declared types a type names, directly or in its template arguments (bounded by the
  // parser's nesting limit).
  void named_types(const TypeRef& t, std::vector<size_t>& out) const {
    if (auto it = module.type_index.find(t.name); it != module.type_index.end()) {
      out.push_back(it->second);
      return;
    }
    for (const auto& a : t.args) named_types(a, out);
  }

  // Lays out the declared type `index` and everything it contains, each once.
  const NamedType& resolve_type(size_t index) {
    auto deps = [&](size_t n) {
      std::vector<size_t> out;
      if (module.types[n].is_struct)
        for (const auto& m : module.types[n].members) named_types(m.type, out);
      else
        named_types(module.types[n].target, out);
      return out;
    };
    auto compute = [&](size_t n) {
      NamedType& t = module.types[n];
      t.layout = t.is_struct ? struct_layout(t.members, t.placed) : layout_of(t.target);
    };
    resolve_in_order(module.types, index, deps, compute, [&](const std::vector<size_t>& path) { refuse_cycle(module.types, path); });
    return module.types[index];
  }

  static std::optional<Layout> scalar_layout(std::string_view n) {
    if (n == "f32" || n == "i32" || n == "u32" || n == "bool") return Layout{4, 4};
    if (n == "f16") return Layout{2, 2};
    return std::nullopt;
  }

  static Layout vector_layout(uint32_t n, Layout s) { return Layout{(n == 2 ? 2 : 4) * s.size, n * s.size}; }

  // The element of a predeclared short vector or matrix name by its letter: 'f' or 'h', and for
  // vectors also 'i' or 'u'.
  static std::optional<Layout> element_named(char e) {
    if (e == 'h') return Layout{2, 2};
    if (e == 'f' || e == 'i' || e == 'u') return Layout{4, 4};
    return std::nullopt;
  }

  [[noreturn]] static void unknown_type(const TypeRef& t) {
    throw ParseError{t.offset, t.name.size(), "unknown type '" + t.name + "'", "no type of this name"};
  }

  // The element type of a templated vector or matrix: its single type argument.
  Layout element_of(const TypeRef& t) {
    if (t.args.size() != 1 || t.has_count) unknown_type(t);
    return layout_of(t.args[0]);
  }

  Layout layout_of(const TypeRef& t) {
    if (auto it = module.type_index.find(t.name); it != module.type_index.end()) return resolve_type(it->second).layout;
    const std::string_view n = t.name;
    if (auto s = scalar_layout(n)) return *s;
    if (n == "atomic") return element_of(t);
    // vec2f, vec3i, vec4h, ... and vecN<T>
    if (auto v = vector_name(n)) {
      if (!v->element) return vector_layout(v->size, element_of(t));
      if (t.args.empty()) return vector_layout(v->size, *element_named(v->element));
    }
    // mat4x4f, mat3x2h, ... and matCxR<T>
    if (n.size() >= 6 && n.substr(0, 3) == "mat" && n[4] == 'x' && n[3] >= '2' && n[3] <= '4' && n[5] >= '2' && n[5] <= '4') {
      const uint32_t cols = uint32_t(n[3] - '0'), rows = uint32_t(n[5] - '0');
      std::optional<Layout> e;
      if (n.size() == 6) e = element_of(t);
      else if (t.args.empty() && n.size() == 7 && (n[6] == 'f' || n[6] == 'h')) e = element_named(n[6]);
      if (e) {
        Layout column = vector_layout(rows, *e);
        return Layout{column.align, cols * uint32_t(round_up(column.align, column.size))};
      }
    }
    if (n == "array" && !t.args.empty()) return array_layout(t);
    unknown_type(t);
  }

  Layout array_layout(const TypeRef& t) {
    Layout e = layout_of(t.args[0]);
    const uint64_t stride = round_up(e.align, e.size);
    uint64_t count = 0;
    if (t.has_count) {
      const Token at = t.value_tokens.empty() ? Token{Tok::Punct, "", t.offset} : t.value_tokens.front();
      count = uint64_t(layout_number(module, t.value_tokens, 1, at, "array count must be a positive constant integer"));
      if (stride > 0 && count > UINT32_MAX / stride)
        throw ParseError{at.offset, at.text.size(), "array is too large", "this count"};
    }
    return Layout{e.align, uint32_t(stride * count)};
  }

  Layout struct_layout(const std::vector<Member>& members, std::vector<UniformMember>& placed) {
    uint64_t offset = 0;
    uint32_t align = 1;
    for (const auto& m : members) {
      Layout l = layout_of(m.type);
      uint32_t a = m.align ? attribute_number(*m.align, 1) : l.align;
      uint32_t s = m.size ? attribute_number(*m.size, 1) : l.size;
      const uint64_t start = round_up(a, offset);
      offset = start + s;
      align = std::max(align, a);
      if (round_up(align, offset) > UINT32_MAX)
        throw ParseError{m.type.offset, m.type.name.size(), "struct is too large", "this member"};
      placed.push_back(UniformMember{m.name, uint32_t(start), l.size});
    }
    return Layout{align, uint32_t(round_up(align, offset))};
  }
};

}  // namespace

uint32_t attribute_number(Module& module, const Attribute& a, int64_t least) { return Layouter{module}.attribute_number(a, least); }

const NamedType& resolve_type(Module& module, size_t index) { return Layouter{module}.resolve_type(index); }

}  // namespace gpu::wgsl
