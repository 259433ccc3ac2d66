// The later stops of the scene catalogue as built: their layers, labels, warm-ups, the uniforms each
// layer pushes (in order, and all declared by the layer's shader), their suns, focus points and keys.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "canvas/canvas_plan.h"
#include "canvas/kivran/catalogue.h"
#include "canvas/scene.h"
#include "gpu/shader.h"
#include "gpu_support.h"

namespace {

// Holds one SharedPipelines and the eight later scenes, each built from it in the order of the
// initializer list, so scenes[i] follows journey order from Bamboo to Dandelions.
struct Built {
  SharedPipelines shared;
  std::vector<Scene> scenes;
  // test::context() runs first because SharedPipelines::create and the scene makers need the GPU
  // context to exist already.
  Built() {
    test::context();
    shared = SharedPipelines::create();
    for (auto make : {bamboo_scene, spirit_scene, kelp_scene, pillars_scene, field_scene, tunnel_scene, borders_scene,
                      dandelions_scene})
      scenes.push_back(make(shared));
  }
  // Looks a scene up by exact name. On a miss it records a non-fatal failure and returns the first
  // scene (Bamboo), so the test keeps running and the wrong scene then shows up as further
  // mismatches.
  const Scene& scene(std::string_view name) const {
    for (const Scene& s : scenes)
      if (s.name == name) return s;
    ADD_FAILURE() << "no scene " << name;
    return scenes.front();
  }
};

// A function-local static, built on the first call and shared by every test in the process.
// FocusPoints changes zOffset on these scenes and sets it back to 0.0, so later tests still see
// the scenes as built.
Built& built() {
  static Built b;
  return b;
}

// Lower-cased scene name, a hyphen, then the layer name; for example Kelp and its layer kelp give
// "kelp-kelp". The cast to unsigned char keeps std::tolower defined for bytes above 127.
std::string label(const Scene& s, const SceneLayer& l) {
  std::string out;
  for (char c : s.name) out += char(std::tolower(static_cast<unsigned char>(c)));
  return out + "-" + std::string(l.name);
}

// Field names in the order the set pushes them, which is the order the expectations compare
// against.
std::vector<std::string> names(const gpu::UniformSet& set) {
  std::vector<std::string> out;
  for (const gpu::UniformField& f : set.fields) out.emplace_back(f.name);
  return out;
}

// Same miss rule as Built::scene: a non-fatal failure, then the scene's first layer is returned.
const SceneLayer& layer(const Scene& s, std::string_view name) {
  for (const SceneLayer& l : s.layers)
    if (l.name == name) return l;
  ADD_FAILURE() << "no layer " << name << " in " << s.name;
  return s.layers.front();
}

}  // namespace

TEST(LaterCatalogue, LayersLabelsAndWarmups) {
  // Layer names in draw order, and warm-up steps of 1/30 s by the warm-up rule.
  const std::map<std::string, std::vector<std::pair<std::string, uint32_t>>> want = {
      {"Bamboo", {{"sky", 1}, {"ground", 1}, {"stalks", 1}, {"leaves", 12}, {"flow", 12}}},
      {"Spirit", {{"sky", 1}, {"floor", 1}, {"grotto", 12}, {"flow", 12}}},
      {"Kelp", {{"sun", 1}, {"seabed", 1}, {"kelp", 1}, {"bubbles", 1}, {"surface", 1}, {"flow", 12}}},
      {"Pillars", {{"sky", 1}, {"clouds", 1}, {"pillars", 1}, {"flow", 12}}},
      {"Field", {{"sky", 1}, {"ground", 1}, {"bulbs", 1}, {"flow", 12}}},
      {"Tunnel", {{"grass", 1}, {"foliage", 12}, {"flow", 12}}},
      {"Borders", {{"sky", 1}, {"ground", 1}, {"foliage", 1}, {"blooms", 12}, {"flow", 12}}},
      {"Dandelions", {{"sky", 1}, {"ground", 1}, {"dandelions", 1}, {"seeds", 12}, {"flow", 12}}},
  };
  // The map has one entry per built scene. want.at() throws for a scene name that is not in the
  // map, and that fails the test.
  ASSERT_EQ(built().scenes.size(), want.size());
  for (const Scene& s : built().scenes) {
    const auto& layers = want.at(std::string(s.name));
    ASSERT_EQ(s.layers.size(), layers.size()) << s.name;
    std::set<std::string> labels;
    for (size_t i = 0; i < layers.size(); ++i) {
      const SceneLayer& l = s.layers[i];
      EXPECT_EQ(l.name, layers[i].first) << s.name;
      // Warm-up seconds are turned into steps of 1/30 s: a 1/30 s warm-up is 1 step, and 0.4 s is
      // 12.
      EXPECT_EQ(prewarm_steps(layer_warmup_seconds(l)), layers[i].second) << label(s, l);
      // std::set::insert returns false for a label it already holds, so every layer in a scene
      // must give a distinct label.
      EXPECT_TRUE(labels.insert(label(s, l)).second) << label(s, l);
      // The stored count must already be a value particle_count leaves unchanged.
      EXPECT_EQ(particle_count(l.count), l.count) << label(s, l);
      // Exactly the 12-step layers other than flow carry an emitter; flow warms up for 12 steps
      // but has none.
      EXPECT_EQ(l.emitter.has_value(), layers[i].second == 12 && l.name != "flow") << label(s, l);
    }
    // Every scene ends with the flow layer.
    EXPECT_EQ(s.layers.back().shader, "kivran/flow.wgsl") << s.name;
  }
  EXPECT_EQ(label(built().scene("Kelp"), built().scene("Kelp").layers[2]), "kelp-kelp");
}

TEST(LaterCatalogue, UniformOrderAndSharedShaders) {
  const Built& b = built();
  using V = std::vector<std::string>;
  const V shape = {"uBrightness", "uLayer"};
  EXPECT_EQ(names(layer(b.scene("Bamboo"), "stalks").uniforms), (V{"uBrightness", "uLayer", "uStalks"}));
  EXPECT_EQ(names(layer(b.scene("Bamboo"), "leaves").uniforms), (V{"uBrightness", "uLayer", "uStalks"}));
  // The values line up with the names above: uBrightness 1.6, uLayer 1, uStalks 1456.
  EXPECT_EQ(layer(b.scene("Bamboo"), "leaves").uniforms.values, (std::vector<float>{1.6f, 1.0f, 1456.0f}));
  // The only layer on its shader still says uLayer 1.
  EXPECT_EQ(layer(b.scene("Spirit"), "grotto").uniforms.values, (std::vector<float>{2.4f, 1.0f}));
  // Layers sharing a shader differ by uLayer.
  const std::vector<std::pair<std::string, std::vector<std::pair<std::string, float>>>> shared = {
      {"Kelp", {{"kelp", 0.0f}, {"bubbles", 1.0f}, {"surface", 2.0f}}},
      {"Pillars", {{"clouds", 1.0f}, {"pillars", 0.0f}}},
      {"Borders", {{"foliage", 1.0f}, {"blooms", 0.0f}}},
      {"Dandelions", {{"dandelions", 0.0f}, {"seeds", 1.0f}}},
      {"Bamboo", {{"stalks", 0.0f}, {"leaves", 1.0f}}},
  };
  // For each listed layer the second pushed uniform is uLayer, and its value tells apart the
  // layers that draw with one shader. The ASSERT stops values[1] from being read out of range.
  for (const auto& [scene, layers] : shared)
    for (const auto& [name, value] : layers) {
      const SceneLayer& l = layer(b.scene(scene), name);
      // Stops this layer's checks before values[1] is indexed on a set with fewer than two values.
      ASSERT_GE(l.uniforms.values.size(), 2u);
      EXPECT_EQ(names(l.uniforms)[1], "uLayer") << scene << " " << name;
      EXPECT_EQ(l.uniforms.values[1], value) << scene << " " << name;
    }
  // uCrest sits between uBrightness and uExtent where a ground pushes it.
  const V crest = {"uBrightness", "uCrest", "uExtent", "uGrass", "uGrassHeight", "uWaves"};
  // The same fields without uCrest, pushed by grounds that do not set it.
  const V plain = {"uBrightness", "uExtent", "uGrass", "uGrassHeight", "uWaves"};
  EXPECT_EQ(names(layer(b.scene("Kelp"), "seabed").uniforms), crest);
  EXPECT_EQ(names(layer(b.scene("Field"), "ground").uniforms), crest);
  EXPECT_EQ(names(layer(b.scene("Dandelions"), "ground").uniforms), crest);
  EXPECT_EQ(names(layer(b.scene("Borders"), "ground").uniforms), plain);
  EXPECT_EQ(names(layer(b.scene("Bamboo"), "ground").uniforms), plain);
  // Index 1 is uCrest in the crest order, so Kelp's seabed pushes a crest of 0.6.
  EXPECT_EQ(layer(b.scene("Kelp"), "seabed").uniforms.values[1], 0.6f);
  // Terrain sets; Pillars has none.
  const V terrain = {"uCarve", "uDunes", "uHills", "uHillScale", "uRocks"};
  // Pillars pushes no scene uniforms; every other later scene pushes the five terrain names in
  // this order.
  for (const Scene& s : b.scenes) EXPECT_EQ(names(s.sceneUniforms), s.name == "Pillars" ? V{} : terrain) << s.name;
  // In field order these are uCarve 1, uDunes 0, uHills 4.5, uHillScale 0.05 and uRocks 0.01.
  EXPECT_EQ(b.scene("Dandelions").sceneUniforms.values, (std::vector<float>{1.0f, 0.0f, 4.5f, 0.05f, 0.01f}));
}

TEST(LaterCatalogue, EveryPushedUniformIsDeclared) {
  // A name the shader lacks would be skipped without a word, so each must be a member.
  for (const Scene& s : built().scenes) {
    for (const SceneLayer& l : s.layers) {
      // Each layer's shader is obtained through simulate_pipeline from the shared pipelines, so a
      // layer on a shared shader is checked against that same shader.
      const gpu::Shader shader = simulate_pipeline(built().shared, l.shader).shader;
      for (const gpu::UniformField& f : l.uniforms.fields)
        EXPECT_NE(shader->member(f.name), nullptr) << label(s, l) << " " << f.name;
      // Scene-wide uniforms are pushed to every layer, so each layer's shader must declare them as
      // well.
      for (const gpu::UniformField& f : s.sceneUniforms.fields)
        EXPECT_NE(shader->member(f.name), nullptr) << label(s, l) << " " << f.name;
    }
  }
}

TEST(LaterCatalogue, SunsFogsAndKeys) {
  // Tunnel is the only later scene without a sun and without a sky layer. Every other scene opens
  // with the sky shader, whose uniforms hold the sun position at indices 5 to 7.
  for (const Scene& s : built().scenes) {
    const SceneLayer& first = s.layers.front();
    if (s.name == "Tunnel") {
      EXPECT_FALSE(s.sun.has_value());
      for (const SceneLayer& l : s.layers) EXPECT_NE(l.shader, "kivran/sky.wgsl");
      continue;
    }
    ASSERT_TRUE(s.sun.has_value()) << s.name;
    ASSERT_EQ(first.shader, "kivran/sky.wgsl") << s.name;
    // This is an ASSERT so the value indices below are only read when the sky's third uniform is
    // uPlanet.
    ASSERT_EQ(names(first.uniforms)[2], "uPlanet");
    // The position is a double vector, and it is compared after conversion to the pushed float.
    EXPECT_EQ(first.uniforms.values[5], float(s.sun->position.x)) << s.name;
    EXPECT_EQ(first.uniforms.values[6], float(s.sun->position.y)) << s.name;
    EXPECT_EQ(first.uniforms.values[7], float(s.sun->position.z)) << s.name;
  }
  // Own fogs where the table gives them, the scene's elsewhere.
  EXPECT_EQ(layer(built().scene("Kelp"), "surface").fog, 0.02);
  // A layer-level fog is optional: these two layers have one, while Kelp's kelp layer has none and
  // falls back to the scene's fog.
  EXPECT_EQ(layer(built().scene("Bamboo"), "sky").fog, 0.0004);
  EXPECT_FALSE(layer(built().scene("Kelp"), "kelp").fog.has_value());
  EXPECT_EQ(built().scene("Borders").shafts, 1.0);
  EXPECT_EQ(built().scene("Dandelions").key, 10.0);
}

TEST(LaterCatalogue, FocusPoints) {
  const Built& b = built();
  struct Case {
    const char* scene;
    double eyeZ, eyeY, zOffset;
    Vec3 want;
  } cases[] = {
      {"Bamboo", 0.0, 1.15, 0.0, {0.100548, 2.15, -6.0}},
      {"Bamboo", -10.0, 1.3, 0.0, {1.21388, 2.3, -16.0}},
      {"Bamboo", -40.0, 1.15, 50.0, {0.0, 2.15, 4.0}},  // seen through the portal: scene z 10
      {"Bamboo", -70.0, 1.15, 0.0, {0.0, 2.15, -62.0}},
      {"Tunnel", 0.0, 1.15, 0.0, {0.0731849, 1.75, -6.0}},
      {"Tunnel", -30.0, 1.0, 0.0, {0.784351, 1.6, -36.0}},
      {"Tunnel", -57.0, 1.15, 0.0, {0.0, 1.75, -60.0}},
      {"Tunnel", -20.0, 1.15, 62.0, {0.0, 1.75, 36.0}},
      {"Borders", 0.0, 1.15, 0.0, {1.54217, 1.0, -4.0}},
      {"Borders", -25.0, 3.0, 0.0, {2.24164, 1.0, -29.0}},
      {"Borders", -56.0, 1.15, 0.0, {1.5, 1.0, -58.0}},
      {"Borders", -10.0, 1.15, 60.0, {1.5, 1.0, 46.0}},
  };
  for (const Case& c : cases) {
    // b is const, so the cast is needed to set zOffset. It is reset before the expectations, so a
    // failing case still leaves the shared scene as built.
    Scene& s = const_cast<Scene&>(b.scene(c.scene));
    s.zOffset = c.zOffset;
    SceneView view;
    // Eye x stays at 0.3 in every case; only its height and depth change.
    view.eye = {0.3, c.eyeY, c.eyeZ};
    const Vec3 p = s.focus(s, view);
    s.zOffset = 0.0;
    // x is compared within 5e-6 because the wanted values are rounded to six figures; y and z must
    // match exactly.
    EXPECT_NEAR(p.x, c.want.x, 5e-6) << c.scene << " " << c.eyeZ;
    EXPECT_DOUBLE_EQ(p.y, c.want.y) << c.scene << " " << c.eyeZ;
    EXPECT_DOUBLE_EQ(p.z, c.want.z) << c.scene << " " << c.eyeZ;
  }
  // The remaining five scenes point at default_focus itself rather than at their own focus
  // function.
  for (const char* name : {"Spirit", "Kelp", "Pillars", "Field", "Dandelions"})
    EXPECT_EQ(b.scene(name).focus, &default_focus) << name;
}

TEST(LaterCatalogue, KeyBlendsAroundDandelions) {
  // The expectations below imply that Borders' key is 1.5, and Dandelions' key is 10 as checked
  // above.
  const double borders = built().scene("Borders").key, dandelions = built().scene("Dandelions").key;
  const double cave = cave_scene(built().shared).key;
  // Approaching Dandelions from Borders, then leaving it for Cave: the blend sweeps the whole range.
  EXPECT_EQ(canvas::blended_key(borders, dandelions, 10.0), 1.5);
  // With 0.08 units left, it has already reached the key of the scene ahead.
  EXPECT_EQ(canvas::blended_key(borders, dandelions, 0.08), 10.0);
  // With 1.54 left it is halfway: 1.5 + 8.5 × 0.5 = 5.75.
  EXPECT_NEAR(canvas::blended_key(borders, dandelions, 3.0 - 1.46), 1.5 + 8.5 * 0.5, 1e-12);
  // From Dandelions to Cave the blend runs from 10 at 3 units left down to Cave's key of 1 at 0.
  EXPECT_EQ(canvas::blended_key(dandelions, cave, 3.0), 10.0);
  EXPECT_EQ(canvas::blended_key(dandelions, cave, 0.0), 1.0);
  double last = 10.0;
  // 0.25 is exact in binary, so the loop visits 3.0, 2.75, … 0.0, which is 13 points, and reaches
  // 0.0 exactly. The key must never rise and must never drop below Cave's 1.
  for (double rem = 3.0; rem >= 0.0; rem -= 0.25) {
    const double k = canvas::blended_key(dandelions, cave, rem);
    EXPECT_LE(k, last);
    EXPECT_GE(k, 1.0);
    last = k;
  }
}
