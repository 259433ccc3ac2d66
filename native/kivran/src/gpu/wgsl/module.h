// The records of a WGSL module as the reader keeps them while it reads: types as written, the
// module's structs and aliases, its constants with their values once known, and the resolution of
// named things in dependency order. Shared by the reader and the constant evaluator.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gpu/wgsl/scalar.h"
#include "gpu/wgsl/lexer.h"
#include "gpu/wgsl/reader.h"

namespace gpu::wgsl {

struct TypeRef {
  std::string name;
  size_t offset = 0;                // where the type is written
  std::vector<TypeRef> args;        // template arguments that are types
  std::vector<Token> value_tokens;  // a template argument that is an expression (array count)
  bool has_count = false;
};

// An attribute such as @align(16), its arguments kept to be evaluated once the whole module (and so
// every constant they may name) has been read.
struct Attribute {
  std::string name;
  std::vector<std::vector<Token>> args;
  size_t offset = 0;  // of the '@'
};

struct Member {
  std::string name;
  TypeRef type;
  std::optional<Attribute> align, size;
};

struct Layout {
  uint32_t align = 1;
  uint32_t size = 0;
};

enum class Mark : uint8_t { Fresh, Busy, Done };

// A struct or an alias declared in the module, with its layout once resolved.
struct NamedType {
  std::string name;
  size_t offset = 0;
  bool is_struct = false;
  std::vector<Member> members;  // a struct's
  TypeRef target;               // an alias's
  Mark mark = Mark::Fresh;
  Layout layout;
  std::vector<UniformMember> placed;  // a struct's members with their offsets
};

// A predeclared vector type's name, "vecN" with its element type in a template list or "vecN"
// with the element's letter: its size N and that letter ('f', 'h', 'i' or 'u'; 0 for the first).
struct VectorName {
  uint32_t size = 0;
  char element = 0;
};
inline std::optional<VectorName> vector_name(std::string_view n) {
  if (n.size() < 4 || n.size() > 5 || n.substr(0, 3) != "vec" || n[3] < '2' || n[3] > '4') return std::nullopt;
  if (n.size() == 5 && std::string_view("fhiu").find(n[4]) == std::string_view::npos) return std::nullopt;
  return VectorName{uint32_t(n[3] - '0'), n.size() == 5 ? n[4] : char(0)};
}

// The value of a constant expression: a scalar, a vector of scalars, a struct of values, or
// Unknown for what is not computed (a bool, an f16, a builtin call), with the token it came from.
struct Value {
  enum Kind : uint8_t { Scalar, Vector, Struct, Unknown } kind = Unknown;
  gpu::Scalar number;        // a scalar's
  std::vector<Value> parts;  // a vector's components, a struct's members
  size_t type = 0;           // a struct's declared type
  Token at;
};

struct Constant {
  std::string name;
  size_t offset = 0;
  std::optional<TypeRef> type;  // as declared
  std::vector<Token> value;
  Mark mark = Mark::Fresh;
  std::optional<Value> result;  // once resolved: the value, or the diagnostic that refuses it
  std::optional<ParseError> error;
};

// The module's named types and constants, each list in declaration order with an index of the
// first declaration of each name.
struct Module {
  std::vector<NamedType> types;
  std::unordered_map<std::string, size_t> type_index;
  std::vector<Constant> consts;
  std::unordered_map<std::string, size_t> const_index;
};

// How deep types and parenthesised constant expressions may nest; deeper text is refused with a
// diagnostic rather than read with unbounded recursion. Chains of names (aliases, constants,
// structs) are not bounded: they are resolved without recursion.
constexpr int kMaxNesting = 64;

// Runs `compute(n)` for `root` and, first, for everything it depends on (`deps(n)` lists a node's
// direct dependencies), each node once, with an explicit stack. A node met again while its own
// dependencies are being resolved closes a cycle: `cycle` gets the nodes along it, first to last
// with the first repeated at the end, and must throw.
template <class Nodes, class Deps, class Compute, class Cycle>
void resolve_in_order(Nodes& nodes, size_t root, Deps deps, Compute compute, Cycle cycle) {
  if (nodes[root].mark == Mark::Done) return;
  if (nodes[root].mark == Mark::Busy) cycle(std::vector<size_t>{root, root});  // reached again from its own computation
  std::vector<std::pair<size_t, std::vector<size_t>>> stack;
  nodes[root].mark = Mark::Busy;
  stack.emplace_back(root, deps(root));
  while (!stack.empty()) {
    auto& [node, pending] = stack.back();
    if (pending.empty()) {
      const size_t done = node;
      compute(done);
      nodes[done].mark = Mark::Done;
      stack.pop_back();
      continue;
    }
    const size_t next = pending.back();
    pending.pop_back();
    if (nodes[next].mark == Mark::Done) continue;
    if (nodes[next].mark == Mark::Busy) {
      std::vector<size_t> path;
      for (auto it = stack.begin(); it != stack.end(); ++it)
        if (it->first == next || !path.empty()) path.push_back(it->first);
      path.push_back(next);
      cycle(path);
    }
    nodes[next].mark = Mark::Busy;
    stack.emplace_back(next, deps(next));  // `node` and `pending` are not used after this
  }
}

template <class Nodes>
[[noreturn]] void refuse_cycle(const Nodes& nodes, const std::vector<size_t>& path) {
  std::string chain;
  for (size_t n : path) chain += (chain.empty() ? "'" : " -> '") + nodes[n].name + "'";
  const auto& first = nodes[path.front()];
  throw ParseError{first.offset, first.name.size(), "cyclic dependency found: " + chain, "declared here"};
}

}  // namespace gpu::wgsl
