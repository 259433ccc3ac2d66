// The render sub-command: stills and the contact sheet here, the crossing sound elsewhere.
#include "capture/capture.h"

#include <cstdio>
#include <string>

#include "capture/crossing.h"
#include "capture/options.h"
#include "capture/renderer.h"
#include "capture/sheet.h"
#include "ui/still.h"
#include "util/clock.h"
#include "util/fatal.h"
#include "util/png.h"
#include "util/resource.h"

namespace {

// The scripted pointer of the stills: from the lower left toward the right.
PointerScript still_script(const capture::RenderOptions& o) {
  PointerScript s;
  s.from = {-0.6, -0.15};
  s.to = {0.35, -0.05};
  s.mode = !o.sweep ? PointerMode::None : o.click ? PointerMode::SweepClick : PointerMode::Sweep;
  return s;
}

int run_stills(const capture::RenderOptions& o) {
  if (o.width_px == 0 || o.height_px == 0)
    fatal("Can't render " + std::to_string(o.width_px) + "\u00d7" + std::to_string(o.height_px) +
          " pixels: the width, height and ratio must give at least one pixel each way.");
  CaptureRenderer renderer = CaptureRenderer::create(o.width_px, o.height_px, o.ratio, o.interface);
  const PointerScript script = still_script(o);
  const fs::path folder = project_dir(o.folder);
  std::vector<std::vector<uint8_t>> stills;
  int status = 0;
  for (double t : o.at) {
    double t0 = seconds();
    renderer.canvas.render_frames(t, o.preroll, script, renderer.target.view.get());
    if (renderer.interface)
      ui::draw_interface_still(renderer.interface->first, renderer.interface->second, renderer.canvas.journey,
                               renderer.canvas.journey.segment, renderer.canvas.sceneChanges, renderer.width,
                               renderer.height, renderer.ratio, renderer.target.view.get());
    std::string name = "at-" + capture::fixed4(t) + ".png";
    auto pixels = renderer.read_rgba();
    if (!pixels) fatal("Couldn't read the frame back.");
    bool written = save_png(folder / name, o.width_px, o.height_px, *pixels);
    stills.push_back(std::move(*pixels));
    long long ms = (long long)((seconds() - t0) * 1000.0);
    std::printf("%s \u2192 %s/%s (%lld ms)\n", capture::shortest(t).c_str(), o.folder.c_str(), name.c_str(), ms);
    std::fflush(stdout);
    if (!written) {
      std::fprintf(stderr, "Couldn't write %s/%s.\n", o.folder.c_str(), name.c_str());
      status = 1;
    }
  }
  if (o.mode == "sheet") {
    capture::SheetLayout layout;
    auto sheet = capture::contact_sheet(stills, o.width_px, o.height_px, o.columns, layout);
    bool written = save_png(project_dir(o.sheet), layout.width, layout.height, sheet);
    std::printf("sheet \u2192 %s\n", o.sheet.c_str());
    std::fflush(stdout);
    if (!written) {
      std::fprintf(stderr, "Couldn't write %s.\n", o.sheet.c_str());
      status = 1;
    }
  }
  return status;
}

}  // namespace

int run_render(const std::vector<std::string>& args) {
  const std::string mode = capture::render_mode(args);
  if (mode == "crossing") {
    run_crossing_render(args);
    return 0;
  }
  if (mode != "stills" && mode != "sheet") fatal("Unknown mode '" + mode + "': stills, sheet or crossing.");
  return run_stills(capture::parse_render_options(args));
}

