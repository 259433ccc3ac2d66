// The scene catalogue: the eleven records in journey order and the first three scenes' layers.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "canvas/kivran/catalogue.h"
#include "gpu_support.h"

namespace {
// Field names of a uniform set, in push order.
std::vector<std::string> names_of(const gpu::UniformSet& set) {
  std::vector<std::string> out;
  for (const auto& f : set.fields) out.emplace_back(f.name);
  return out;
}
}  // namespace

// Each maker is called with the same shared pipelines and checked for its name and path length.
// The rows list the eleven scenes in journey order.
TEST(Catalogue, ElevenScenesInJourneyOrder) {
  // The context must exist before SharedPipelines::create is called.
  test::context();
  SharedPipelines shared = SharedPipelines::create();
  struct Row {
    Scene (*make)(const SharedPipelines&);
    const char* name;
    double length;
  } rows[] = {{cave_scene, "Cave", 50},       {blooms_scene, "Blooms", 56},   {maples_scene, "Maples", 60},
              {bamboo_scene, "Bamboo", 62},   {spirit_scene, "Spirit", 58},   {kelp_scene, "Kelp", 64},
              {pillars_scene, "Pillars", 70}, {field_scene, "Field", 64},     {tunnel_scene, "Tunnel", 60},
              {borders_scene, "Borders", 58}, {dandelions_scene, "Dandelions", 62}};
  for (const auto& r : rows) {
    Scene s = r.make(shared);
    EXPECT_EQ(s.name, r.name);
    EXPECT_EQ(s.path.length, r.length);
  }
  // Kelp's background pushes six fields.
  EXPECT_EQ(kelp_scene(shared).background.set.fields.size(), 6u);
}

TEST(Catalogue, CaveBloomsMaplesLayers) {
  test::context();
  SharedPipelines shared = SharedPipelines::create();
  Scene cave = cave_scene(shared);
  Scene blooms = blooms_scene(shared);
  Scene maples = maples_scene(shared);

  // Cave has no sun but has a scene fog of 0.045. Blooms has a sun and pushes no scene uniforms.
  EXPECT_FALSE(cave.sun);
  EXPECT_EQ(cave.fog, 0.045);
  EXPECT_EQ(names_of(cave.sceneUniforms), (std::vector<std::string>{"uCarve", "uDunes", "uHills", "uHillScale", "uRocks"}));
  EXPECT_TRUE(blooms.sceneUniforms.fields.empty());
  ASSERT_TRUE(blooms.sun);
  EXPECT_EQ(blooms.sun->position, (Vec3{30, 48, -240}));
  EXPECT_EQ(maples.shafts, 0.25);
  EXPECT_EQ(maples.key, 1.8);

  struct LayerRow {
    const Scene* scene;
    std::vector<std::string> layers;
    std::vector<uint32_t> counts;
  } rows[] = {
      {&cave, {"floor", "walls", "glowworms", "flow"}, {131072, 262144, 131072, 65536}},
      {&blooms, {"sky", "blooms", "reflections", "flow"}, {32768, 524288, 262144, 32768}},
      {&maples, {"sky", "litter", "maples", "flow"}, {32768, 131072, 524288, 65536}},
  };
  // For each scene, the layer names and particle counts are checked in draw order, and every count
  // is a multiple of 64.
  for (const auto& row : rows) {
    ASSERT_EQ(row.scene->layers.size(), row.layers.size());
    std::set<std::string> labels;
    for (size_t i = 0; i < row.layers.size(); i++) {
      const SceneLayer& l = row.scene->layers[i];
      EXPECT_EQ(l.name, row.layers[i]);
      EXPECT_EQ(l.count, row.counts[i]);
      EXPECT_EQ(l.count % 64, 0u);
      labels.insert(std::string(row.scene->name) + "-" + std::string(l.name));
    }
    // The set only shrinks if two layers share a name, so equal sizes mean the labels are
    // distinct.
    EXPECT_EQ(labels.size(), row.layers.size());
    // Flow is the last layer in all three scenes: aperture 1.2, no emitter, no fog of its own, and
    // twelve uniforms in this order.
    const SceneLayer& flow = row.scene->layers.back();
    EXPECT_EQ(flow.shader, "kivran/flow.wgsl");
    EXPECT_EQ(flow.look.aperture, 1.2);
    EXPECT_FALSE(flow.emitter);
    EXPECT_FALSE(flow.fog);
    EXPECT_EQ(names_of(flow.uniforms),
              (std::vector<std::string>{"uBox", "uFireflies", "uFireflyShare", "uMotes", "uRise", "uStream",
                                        "uStreamHeight", "uStreamShare", "uStreamSpeed", "uStreamWidth",
                                        "uTurbulence", "uWind"}));
  }
  // Cave's walls warm up for a single 1/30 s step. Blooms' blooms layer and Maples' flow layer
  // both warm up for 0.4 s.
  EXPECT_EQ(layer_warmup_seconds(cave.layers[1]), 1.0 / 30.0);
  EXPECT_EQ(layer_warmup_seconds(blooms.layers[1]), 0.4);
  EXPECT_EQ(layer_warmup_seconds(maples.layers[3]), 0.4);
  EXPECT_EQ(*blooms.layers[0].fog, 0.0003);
  EXPECT_EQ(*maples.layers[2].fog, 0.012);
  ASSERT_TRUE(maples.layers[2].emitter);
  // Maples' maples layer carries an emitter with these four emission values.
  EXPECT_EQ(maples.layers[2].emitter->emission, (std::array<double, 4>{7, 0.12, 0.45, 0.2}));
  // The glowworms layer pushes uArch, uBrightness and uLayer, and uLayer, the last value, is 1.
  EXPECT_EQ(names_of(cave.layers[2].uniforms), (std::vector<std::string>{"uArch", "uBrightness", "uLayer"}));
  EXPECT_EQ(cave.layers[2].uniforms.values.back(), 1.0f);
  // The looks take their colours from the scene palette: Maples' litter accent is palette entry 3,
  // and Blooms' reflections use entry 0 as their first colour.
  EXPECT_EQ(maples.layers[1].look.accent, maples.palette[3]);
  EXPECT_EQ(blooms.layers[2].look.colors[0], blooms.palette[0]);
  EXPECT_EQ(names_of(maples.layers[0].uniforms),
            (std::vector<std::string>{"uLight", "uMountainShare", "uPlanet", "uPlanetBrightness", "uRing", "uStarShare",
                                      "uStars"}));
}
