// Shader files with their includes, and compilation into a validated module with reflection.
#include "gpu/shader.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <unordered_set>

#include "gpu/gpu.h"
#include "gpu/wgsl/lexer.h"
#include "platform/platform.h"
#include "util/fatal.h"
#include "util/os_error.h"
#include "util/resource.h"
#include "util/utf8.h"

namespace gpu {

const UniformMember* ShaderInfo::member(std::string_view name) const {
  for (const auto& m : members)
    if (m.name == name) return &m;
  return nullptr;
}

const ShaderResource* ShaderInfo::resource(std::string_view name) const {
  for (const auto& r : resources)
    if (r.name == name) return &r;
  return nullptr;
}

bool ShaderInfo::uses(uint32_t binding) const { return std::find(used.begin(), used.end(), binding) != used.end(); }

namespace {

// How many files deep includes may nest, the top-level file counted; deeper chains are refused
// rather than expanded with unbounded recursion.
constexpr size_t kMaxIncludeDepth = 64;
// How many bytes the files of one shader, its includes with it, may hold together; its text with
// the includes expanded holds no more, since each include line is longer than the newline that
// replaces it. The shipped shaders hold some 21 KB at most.
constexpr size_t kMaxShaderBytes = size_t(4) << 20;
// How many characters of a file's name, or of a line's text, a message quotes.
constexpr size_t kQuotedCharacters = 300;

std::string quote(std::string_view text) {
  std::string out(1, '\'');
  out += utf8::excerpt(text, kQuotedCharacters);
  out += '\'';
  return out;
}

[[noreturn]] void unreadable(const std::filesystem::path& path, std::string_view reason) {
  fatal("Couldn't read shader " + quote(path.string()) + ": " + std::string(reason));
}

// The file itself behind a path, with links and dot segments resolved: one file reached through a
// folder link, or written another way, is one file. A path that names nothing cannot be read.
std::string file_identity(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path file = std::filesystem::canonical(path, ec);
  if (ec) unreadable(path, os_error_text(ec));
  return file.string();
}

}  // namespace

std::filesystem::path shader_folder() {
  if (const char* env = std::getenv("KIVRAN_SHADERS")) return std::filesystem::path(env);
  return resource("shaders");
}

std::string load_shader(std::string_view name) {
  std::filesystem::path path = join_normalized(shader_folder(), name);
  std::unordered_set<std::string> seen{file_identity(path)};
  std::string output;
  preprocess_shader(output, path, seen);
  return output;
}

namespace {

// One load in progress: the text so far, the files expanded so far, the files being expanded
// (from the top-level one down), how many bytes they hold together and how many block comments
// deep the text so far ends.
struct Expansion {
  std::string& output;
  std::unordered_set<std::string>& seen;
  std::vector<std::filesystem::path> chain;
  size_t read = 0;
  size_t comment_depth = 0;
};

// True when `text` is WGSL blank space and comments only, every block comment closed.
bool only_blank_space(std::string_view text) {
  try {
    return tokenize(text).size() == 1;  // the end alone
  } catch (const ParseError&) {
    return false;
  }
}

// The name of an include line `#include "name"` (spaces or tabs around its parts, and after the
// name any blank space and comments), or none when `body` (line `line` of the file from its first
// non-blank) is no include line. Refuses a line that starts with the word but is no well-formed
// include.
std::optional<std::string_view> include_name(std::string_view body, const std::filesystem::path& path, size_t line) {
  constexpr std::string_view word = "#include", blanks = " \t";
  if (!body.starts_with(word)) return std::nullopt;
  std::string_view rest = body.substr(word.size());
  if (!rest.empty() && rest[0] != '"' && blanks.find(rest[0]) == std::string_view::npos) return std::nullopt;
  const std::string malformed = "Malformed #include in " + quote(path.string()) + ", line " + std::to_string(line);
  rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(blanks)));
  const size_t close = rest.starts_with('"') ? rest.find('"', 1) : std::string_view::npos;
  if (close == std::string_view::npos) fatal(malformed);
  const std::string_view name = rest.substr(1, close - 1);
  if (name.find('\0') != std::string_view::npos) fatal(malformed + ": the name holds a NUL character");
  std::string_view tail = rest.substr(close + 1);
  tail.remove_prefix(std::min(tail.size(), tail.find_first_not_of(blanks)));
  if (!only_blank_space(tail)) fatal(malformed + ": text after the name: " + quote(tail));
  return name;
}

// Appends one file line by line, lines ending at every WGSL line break. A line is an include line
// when it starts with "#include" and a blank or '"' after spaces and tabs outside any block
// comment, as the WGSL reader would read it; every other line is copied unchanged.
void expand(Expansion& x, const std::filesystem::path& path) {
  if (x.chain.size() > kMaxIncludeDepth) {
    std::string named;
    for (const auto& p : x.chain) named += "\n  " + utf8::excerpt(p.string(), kQuotedCharacters);
    fatal("Couldn't compile " + quote(x.chain.front().string()) + ":\n#include nested more than " +
          std::to_string(kMaxIncludeDepth) + " files deep:" + named);
  }
  const platform::FileBytes file = platform::read_regular_file(path, kMaxShaderBytes - x.read);
  if (file.outcome == platform::FileBytes::Outcome::TooLarge)
    unreadable(path, "a shader and the files it includes may hold at most " + std::to_string(kMaxShaderBytes >> 20) +
                         " MiB together");
  if (file.outcome != platform::FileBytes::Outcome::Read) unreadable(path, file.reason);
  if (const size_t bad = utf8::first_malformed(file.bytes); bad < file.bytes.size()) {
    const WgslDiagnostic at = diagnostic_at_offset(file.bytes, bad, 1, {});
    unreadable(path, "malformed UTF-8 at line " + std::to_string(at.line) + ", column " + std::to_string(at.column) +
                         ": " + utf8::malformation(file.bytes, bad));
  }
  x.read += file.bytes.size();
  std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::string_view rest = file.bytes;
  for (size_t line_number = 1; !rest.empty(); ++line_number) {
    size_t end = 0, brk = 0;
    while (end < rest.size() && (brk = line_break_at(rest, end)) == 0) ++end;
    std::string_view line = rest.substr(0, end);
    std::string_view whole = rest.substr(0, end + brk);
    rest.remove_prefix(whole.size());
    size_t blanks = line.find_first_not_of(" \t");
    std::string_view body = blanks == std::string_view::npos ? std::string_view() : line.substr(blanks);
    if (std::optional<std::string_view> name; x.comment_depth == 0 && (name = include_name(body, path, line_number))) {
      std::filesystem::path included = join_normalized(folder, *name);
      if (!x.seen.insert(file_identity(included)).second) continue;
      x.chain.push_back(included);
      expand(x, included);
      x.chain.pop_back();
      x.output += '\n';
      continue;
    }
    x.output.append(whole);
    x.comment_depth = block_comment_depth(line, x.comment_depth);
  }
}

}  // namespace

void preprocess_shader(std::string& output, const std::filesystem::path& path, std::unordered_set<std::string>& seen) {
  Expansion x{output, seen, {path}};
  expand(x, path);
}

namespace {

struct ScopeAnswer {
  bool done = false;
  bool failed = false;
  std::string message;
};

void scope_popped(WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView message, void* user, void*) {
  auto* answer = static_cast<ScopeAnswer*>(user);
  answer->failed = status == WGPUPopErrorScopeStatus_Success && type != WGPUErrorType_NoError;
  answer->message = std::string(text_of(message));
  answer->done = true;
}

struct InfoAnswer {
  bool done = false;
  std::vector<WgslDiagnostic> errors;
  std::vector<std::string> notes;
};

void info_received(WGPUCompilationInfoRequestStatus status, const WGPUCompilationInfo* info, void* user, void* src) {
  auto* answer = static_cast<InfoAnswer*>(user);
  const std::string_view source = *static_cast<const std::string_view*>(src);
  if (status == WGPUCompilationInfoRequestStatus_Success && info) {
    for (size_t i = 0; i < info->messageCount; ++i) {
      const WGPUCompilationMessage& m = info->messages[i];
      std::string text(text_of(m.message));
      if (m.type == WGPUCompilationMessageType_Error) {
        // The place is taken from the byte offset, so that columns count characters as ours do.
        answer->errors.push_back(diagnostic_at_offset(source, size_t(m.offset), size_t(m.length), text));
      } else if (m.type == WGPUCompilationMessageType_Info) {
        answer->notes.push_back(text);
      }
    }
  }
  answer->done = true;
}

}  // namespace

Shader compile_shader(std::string_view label, std::string_view source) {
  const Gpu& context = gpu();
  WgslParse parsed = reflect_wgsl(source);
  if (!parsed.reflection)
    fatal("Couldn't compile '" + std::string(label) + "':\n" + render_diagnostic(source, parsed.error));

  auto info = std::make_shared<ShaderInfo>();
  info->label = std::string(label);
  info->members = std::move(parsed.reflection->members);
  info->resources = std::move(parsed.reflection->resources);
  info->used = std::move(parsed.reflection->used);
  info->uniform_size = parsed.reflection->uniform_size;

  WGPUShaderSourceWGSL wgsl{};
  wgsl.chain.sType = WGPUSType_ShaderSourceWGSL;
  wgsl.code = sv(source);
  WGPUShaderModuleDescriptor descriptor{};
  descriptor.nextInChain = &wgsl.chain;
  descriptor.label = sv(info->label);
  wgpuDevicePushErrorScope(context.device, WGPUErrorFilter_Validation);
  info->module = ShaderModule(wgpuDeviceCreateShaderModule(context.device, &descriptor));
  ScopeAnswer scope;
  WGPUPopErrorScopeCallbackInfo pop{};
  pop.mode = WGPUCallbackMode_AllowProcessEvents;
  pop.callback = scope_popped;
  pop.userdata1 = &scope;
  wgpuDevicePopErrorScope(context.device, pop);
  wait_for(context.instance, scope.done);

  if (scope.failed) {
    InfoAnswer answer;
    WGPUCompilationInfoCallbackInfo request{};
    request.mode = WGPUCallbackMode_AllowProcessEvents;
    request.callback = info_received;
    request.userdata1 = &answer;
    request.userdata2 = &source;
    wgpuShaderModuleGetCompilationInfo(info->module.get(), request);
    wait_for(context.instance, answer.done);
    std::string rendered;
    if (answer.errors.empty()) {
      WgslDiagnostic d;
      d.message = scope.message;
      answer.errors.push_back(d);
    }
    for (size_t i = 0; i < answer.errors.size(); ++i) {
      if (i == 0) answer.errors[i].notes = answer.notes;
      rendered += render_diagnostic(source, answer.errors[i]);
    }
    fatal("Couldn't validate '" + std::string(label) + "':\n" + rendered);
  }
  return info;
}

Shader load_and_compile(std::string_view name) { return compile_shader(name, load_shader(name)); }

}  // namespace gpu
