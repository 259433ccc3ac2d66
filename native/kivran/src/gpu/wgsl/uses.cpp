// The use of global variables per entry point: a scan of each function body's tokens with the
// scopes of its locals, then one walk of the call graph for all entry points together.
#include "gpu/wgsl/uses.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace gpu {
namespace {

// The globals (by index) and functions (by index) a function body names directly, with locals,
// parameters and member names left out. A local is in scope from the end of its declaration (so
// its own initializer still names the global) to the end of its block; a `for` header's variable
// to the end of the loop's body.
void direct_uses(const std::vector<Token>& toks, const WgslFunction& f,
                 const std::unordered_map<std::string, size_t>& global_index,
                 const std::unordered_map<std::string, size_t>& function_index, std::vector<size_t>& globals,
                 std::vector<size_t>& calls) {
  struct Scope {
    std::vector<std::string> names;
    bool header = false;
  };
  std::unordered_map<std::string, int> shadows;  // how many scopes hold a local of each name
  std::vector<Scope> scopes(1);
  auto declare = [&](const std::string& n) {
    scopes.back().names.push_back(n);
    ++shadows[n];
  };
  auto close = [&] {
    for (const auto& n : scopes.back().names) --shadows[n];
    scopes.pop_back();
  };
  for (const auto& p : f.params) declare(p);
  std::optional<std::pair<std::string, int>> pending;  // a declared local and the bracket depth its ';' is at
  int depth = 0;                                       // of '(' and '['
  for (size_t i = f.body_begin; i < f.body_end; ++i) {
    const Token& t = toks[i];
    if (t.kind == Tok::Attr) {  // the arguments of a statement's attribute, as in @diagnostic(off, x), name no globals
      if (i + 1 < f.body_end && toks[i + 1].text == "(") {
        for (int open = 0; ++i < f.body_end;) {
          if (toks[i].text == "(") ++open;
          else if (toks[i].text == ")" && --open == 0) break;
        }
      }
      continue;
    }
    if (t.kind == Tok::Punct) {
      if (t.text == "(" || t.text == "[") ++depth;
      else if (t.text == ")" || t.text == "]") --depth;
      else if (t.text == ";" && pending && pending->second == depth) {
        declare(pending->first);
        pending.reset();
      } else if (t.text == "{") {
        scopes.emplace_back();
      } else if (t.text == "}" && scopes.size() > 1) {
        close();
        if (scopes.back().header && scopes.size() > 1) close();  // the body of a for loop closed: so does its header
      }
      continue;
    }
    if (t.kind != Tok::Ident) continue;
    if (t.text == "for" && i + 1 < f.body_end && toks[i + 1].text == "(") {
      scopes.emplace_back().header = true;
      continue;
    }
    if (t.text == "let" || t.text == "var" || t.text == "const") {
      size_t j = i + 1;
      if (j < f.body_end && toks[j].text == "<")
        while (j < f.body_end && toks[j].text != ">") ++j;
      if (j < f.body_end && toks[j].text == ">") ++j;
      if (j < f.body_end && toks[j].kind == Tok::Ident) {
        pending.emplace(toks[j].text, depth);
        i = j;
      }
      continue;
    }
    if (i > f.body_begin && toks[i - 1].kind == Tok::Punct && toks[i - 1].text == ".") continue;
    if (auto s = shadows.find(t.text); s != shadows.end() && s->second > 0) continue;
    if (auto g = global_index.find(t.text); g != global_index.end()) globals.push_back(g->second);
    if (auto c = function_index.find(t.text); c != function_index.end()) calls.push_back(c->second);
  }
}

}  // namespace

std::vector<uint32_t> used_bindings(const std::vector<Token>& toks, const std::vector<WgslFunction>& functions,
                                    const std::vector<std::string>& global_names,
                                    const std::vector<std::optional<uint32_t>>& binding_of) {
  // A function reached by an earlier entry point adds nothing new (all it reaches is listed
  // already), so each function is walked once for all entry points together.
  std::unordered_map<std::string, size_t> global_index, function_index;
  for (size_t i = 0; i < global_names.size(); ++i) global_index.emplace(global_names[i], i);
  for (size_t i = 0; i < functions.size(); ++i) function_index.emplace(functions[i].name, i);
  std::vector<std::vector<size_t>> direct_globals(functions.size()), direct_calls(functions.size());
  for (size_t i = 0; i < functions.size(); ++i)
    direct_uses(toks, functions[i], global_index, function_index, direct_globals[i], direct_calls[i]);

  std::vector<uint32_t> used;
  std::unordered_set<uint32_t> listed;
  std::vector<char> walked(functions.size()), reached(global_names.size());
  for (size_t entry = 0; entry < functions.size(); ++entry) {
    if (functions[entry].stage.empty() || walked[entry]) continue;
    std::vector<size_t> fresh, todo{entry};
    walked[entry] = 1;
    while (!todo.empty()) {
      size_t n = todo.back();
      todo.pop_back();
      for (size_t g : direct_globals[n])
        if (!reached[g]) reached[g] = 1, fresh.push_back(g);
      for (size_t c : direct_calls[n])
        if (!walked[c]) walked[c] = 1, todo.push_back(c);
    }
    std::sort(fresh.begin(), fresh.end());
    for (size_t g : fresh)
      if (binding_of[g] && listed.insert(*binding_of[g]).second) used.push_back(*binding_of[g]);
  }
  return used;
}

}  // namespace gpu
