// The render sub-command: stills and the contact sheet here, the crossing sound elsewhere.
#include "capture/capture.h"

#include <cstdio>
#include <string>
#include <variant>

#include "capture/crossing.h"
#include "capture/options.h"
#include "capture/renderer.h"
#include "capture/sheet.h"
#include "gpu/gpu.h"
#include "platform/platform.h"
#include "ui/still.h"
#include "util/clock.h"
#include "util/fatal.h"
#include "util/png.h"
#include "util/resource.h"
#include "util/utf8.h"

namespace {

// The scripted pointer of the stills: from the lower left toward the right.
PointerScript still_script(const capture::RenderOptions& o) {
  PointerScript s;
  s.from = {-0.6, -0.15};
  s.to = {0.35, -0.05};
  // No sweep means no pointer motion. The click flag only counts together with a sweep.
  s.mode = !o.sweep ? PointerMode::None : o.click ? PointerMode::SweepClick : PointerMode::Sweep;
  return s;
}

int run_stills(const capture::RenderOptions& o) {
  const bool sheet_mode = o.mode == "sheet";
  auto made = CaptureRenderer::make(
      {.width = o.width_px, .height = o.height_px, .ratio = o.ratio, .interface = o.interface});
  if (auto* problem = std::get_if<SizeProblem>(&made)) fatal("Can't render " + describe(*problem));
  CaptureRenderer& renderer = std::get<CaptureRenderer>(made);
  const PointerScript script = still_script(o);
  const fs::path folder = output_path(o.folder);
  const fs::path sheet_file = output_path(o.sheet);
  // Decided before anything is written: a sheet going to standard output keeps every line out.
  std::FILE* status_out = status_stream(sheet_mode ? sheet_file : folder);
  // Each still is written as it is read back and, for a sheet, filtered into its cell at once:
  // memory holds the sheet and one still, whatever their number.
  capture::ContactSheet sheet;
  // The empty sheet is sized from the number of stills and the column count.
  if (sheet_mode) sheet = capture::empty_sheet(o.at.size(), o.columns);
  int status = 0;
  bool faulty = false;  // a frame during which the GPU reported an error
  for (size_t k = 0; k < o.at.size(); k++) {
    const double t = o.at[k];
    double t0 = seconds();
    // The error count before the frame. The still counts as good only if the count is unchanged
    // after reading back.
    const uint64_t errors = gpu::error_count();
    renderer.canvas.render_frames(t, o.preroll, script, renderer.target.view.get());
    if (renderer.interface)
      ui::draw_interface_still(renderer.interface->first, renderer.interface->second, renderer.canvas.journey,
                               renderer.canvas.journey.segment, renderer.canvas.sceneChanges, renderer.width,
                               renderer.height, renderer.ratio, renderer.target.view.get());
    std::string name = capture::still_name(t);
    auto pixels = renderer.read_rgba();
    if (!pixels) fatal("Couldn't read the frame back.");
    const bool good = gpu::error_count() == errors;
    const std::string file = (folder / name).string();
    // A still with a GPU error is not saved. The !good branch below reports it before `written` is
    // ever tested.
    const platform::WriteResult written = good ? save_png(file, o.width_px, o.height_px, *pixels) : platform::WriteResult{};
    // The still is placed in the sheet even when faulty. The faulty flag then stops the sheet from
    // being saved.
    if (sheet_mode) capture::place_still(sheet, k, *pixels, o.width_px, o.height_px);
    // Covers rendering, reading back, saving and placing in the sheet.
    long long ms = (long long)((seconds() - t0) * 1000.0);
    const std::string shown = utf8::shown_path(file);
    if (!good) {
      std::fprintf(stderr, "The GPU reported an error while rendering %s; it was not written.\n", shown.c_str());
      faulty = true;
      status = 1;
    } else if (!written) {
      std::fprintf(stderr, "Couldn't write %s: %s.\n", shown.c_str(), written.reason.c_str());
      status = 1;
    } else if (status_out) {
      std::fprintf(status_out, "%s \u2192 %s (%lld ms)\n", capture::shortest(t).c_str(), shown.c_str(), ms);
      std::fflush(status_out);
    }
  }
  if (sheet_mode) {
    const std::string file = sheet_file.string();
    // A faulty sheet is not saved, and status is already 1 from the loop.
    const platform::WriteResult written =
        faulty ? platform::WriteResult{} : save_png(file, sheet.layout.width, sheet.layout.height, sheet.pixels);
    const std::string shown = utf8::shown_path(file);
    if (faulty) {
      std::fprintf(stderr, "A cell of %s had a GPU error; the sheet was not written.\n", shown.c_str());
    } else if (!written) {
      std::fprintf(stderr, "Couldn't write %s: %s.\n", shown.c_str(), written.reason.c_str());
      status = 1;
    } else if (status_out) {
      std::fprintf(status_out, "sheet \u2192 %s\n", shown.c_str());
      std::fflush(status_out);
    }
  }
  return status;
}

}  // namespace

int run_render(const std::vector<std::string>& args) {
  // The mode is checked before any options are parsed, so an unknown mode is reported first.
  const std::string mode = capture::render_mode(args);
  if (mode != "stills" && mode != "sheet" && mode != "crossing")
    fatal("Unknown mode " + capture::quote(mode) + ": stills, sheet or crossing.");
  if (mode == "crossing") {
    const capture::CrossingOptions options = capture::parse_crossing_options(args);
    if (options.error) fatal(*options.error);
    run_crossing_render(options);
    check_standard_output();
    return 0;
  }
  const capture::RenderOptions options = capture::parse_render_options(args);
  if (options.error) fatal(*options.error);
  const int status = run_stills(options);
  check_standard_output();
  return status;
}

void check_standard_output() {
  // A failed flush or a set error flag on standard output ends the program through fatal.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) fatal("Couldn't write to standard output.");
}

fs::path output_path(std::string_view text) { return project_dir(text); }

// Chooses standard output unless it is the destination, then standard error; null if both are.
std::FILE* status_stream(const fs::path& destination) {
  for (std::FILE* stream : {stdout, stderr})
    if (!platform::is_stream_of(stream, destination)) return stream;
  return nullptr;
}
