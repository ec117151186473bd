#include "platform/core/heightmap.h"

#include <cmath>

#include <gtest/gtest.h>

namespace bf {
namespace {

IslandParams SmoothIsland() {
    IslandParams p;
    p.resolution = 129;
    p.coastNoise = 0.0f;  // a round coastline, so distances from the centre say where the beach is
    return p;
}

float HeightAtPolar(const Heightmap& map, const IslandParams& p, float radius, float degrees) {
    float a = glm::radians(degrees);
    return map.HeightAt(p.center.x + radius * std::cos(a), p.center.y + radius * std::sin(a));
}

TEST(Heightmap, VolcanoHasAHighRimAroundALowerCrater) {
    IslandParams p = SmoothIsland();
    Heightmap map = BuildIslandHeightmap(p);
    float centre = map.HeightAt(p.center.x, p.center.y);
    for (float deg = 0; deg < 360; deg += 45) {
        float rim = HeightAtPolar(map, p, p.craterRadius, deg);
        EXPECT_GT(rim, 0.8f * p.peakHeight) << "rim at " << deg << " degrees";
        EXPECT_LT(centre, rim - 0.5f * p.craterDepth) << "crater floor vs rim at " << deg << " degrees";
    }
    EXPECT_GT(map.MaxHeight(), 0.9f * p.peakHeight);
}

TEST(Heightmap, BeachLiesJustAboveTheWaterAndTheShoreJustBelow) {
    IslandParams p = SmoothIsland();
    Heightmap map = BuildIslandHeightmap(p);
    for (float deg = 0; deg < 360; deg += 30) {
        float beach = HeightAtPolar(map, p, p.islandRadius - 0.5f * p.beachWidth, deg);
        EXPECT_GT(beach, 0.0f) << deg;
        EXPECT_LE(beach, p.beachHeight + 0.01f) << deg;
        float shore = HeightAtPolar(map, p, p.islandRadius + 4.0f, deg);
        EXPECT_LT(shore, 0.0f) << deg;
        EXPECT_GT(shore, -3.0f) << deg;
    }
}

TEST(Heightmap, FarSeaFloorIsNearItsDepth) {
    IslandParams p;  // with coastline noise, as the game uses it
    p.resolution = 129;
    Heightmap map = BuildIslandHeightmap(p);
    const int last = map.width - 1;
    for (auto [x, z] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}, {last / 2, 0}, {0, last / 2}}) {
        EXPECT_NEAR(map.At(x, z), p.seaFloorDepth, p.groundNoise + 0.5f) << x << "," << z;
    }
    EXPECT_GT(map.MinHeight(), p.seaFloorDepth - p.groundNoise - 0.5f);
}

TEST(Heightmap, VillageFlatsAreFlatAtTheirHeight) {
    IslandParams p;
    p.resolution = 257;
    ASSERT_EQ(p.villages.size(), 3u);
    Heightmap map = BuildIslandHeightmap(p);
    for (const VillageFlat& v : p.villages) {
        // Points whose whole cell lies inside the flat.
        float inner = v.radius - 1.5f * map.cellSize;
        ASSERT_GT(inner, 0.0f);
        for (float deg = 0; deg < 360; deg += 40) {
            for (float r : {0.0f, 0.5f * inner, inner}) {
                float x = v.x + r * std::cos(glm::radians(deg)), z = v.z + r * std::sin(glm::radians(deg));
                EXPECT_NEAR(map.HeightAt(x, z), v.height, 1e-4f) << "village at " << v.x << "," << v.z;
            }
        }
        EXPECT_GT(v.height, 0.0f) << "villages are on land";
    }
}

TEST(Heightmap, HeightAtIsBilinearBetweenSamplesAndClampsOffTheGrid) {
    IslandParams p;
    p.resolution = 65;
    Heightmap map = BuildIslandHeightmap(p);
    ASSERT_EQ(map.width, 65);
    ASSERT_EQ(map.heights.size(), 65u * 65u);
    for (auto [x, z] : {std::pair{0, 0}, {10, 20}, {32, 32}, {31, 33}, {64, 64}, {64, 0}, {7, 64}}) {
        glm::vec3 s = map.SamplePosition(x, z);
        EXPECT_NEAR(map.HeightAt(s.x, s.z), map.At(x, z), 1e-4f) << x << "," << z;
    }
    // The centre of a cell is the mean of its corners; a quarter along one edge mixes its two ends.
    glm::vec3 a = map.SamplePosition(30, 31);
    float mean = (map.At(30, 31) + map.At(31, 31) + map.At(30, 32) + map.At(31, 32)) / 4.0f;
    EXPECT_NEAR(map.HeightAt(a.x + 0.5f * map.cellSize, a.z + 0.5f * map.cellSize), mean, 1e-3f);
    EXPECT_NEAR(map.HeightAt(a.x + 0.25f * map.cellSize, a.z),
                0.75f * map.At(30, 31) + 0.25f * map.At(31, 31), 1e-3f);
    glm::vec3 corner = map.SamplePosition(64, 64);
    EXPECT_NEAR(map.HeightAt(corner.x + 500.0f, corner.z + 500.0f), map.At(64, 64), 1e-4f);
}

TEST(Heightmap, SameSeedSameGroundOtherSeedOtherGround) {
    IslandParams p;
    p.resolution = 65;
    Heightmap a = BuildIslandHeightmap(p), b = BuildIslandHeightmap(p);
    EXPECT_EQ(a.heights, b.heights);
    p.seed += 1;
    EXPECT_NE(BuildIslandHeightmap(p).heights, a.heights);
}

TEST(IslandParamsJson, FillsGivenKeysAndKeepsTheRest) {
    IslandParams p;
    std::string error;
    Json j = Json::parse(R"({"islandRadius": 100, "seed": 3, "center": [5, -6],
                             "villages": [{"x": 10, "z": 20, "radius": 5, "height": 3}]})");
    ASSERT_TRUE(IslandParamsFromJson(j, p, &error)) << error;
    EXPECT_FLOAT_EQ(p.islandRadius, 100.0f);
    EXPECT_EQ(p.seed, 3u);
    EXPECT_EQ(p.center, glm::vec2(5, -6));
    ASSERT_EQ(p.villages.size(), 1u);
    EXPECT_FLOAT_EQ(p.villages[0].z, 20.0f);
    EXPECT_FLOAT_EQ(p.villages[0].blend, VillageFlat{}.blend);
    EXPECT_FLOAT_EQ(p.peakHeight, IslandParams{}.peakHeight);
}

TEST(IslandParamsJson, BadInputNamesTheKeyAndChangesNothing) {
    struct Case {
        const char* json;
        const char* mentions;
    };
    const Case cases[] = {
        {R"({"islandRadius": "big"})", "islandRadius"},
        {R"({"resolution": 1})", "resolution"},
        {R"({"resolution": 2.5})", "resolution"},
        {R"({"islandRadious": 100})", "islandRadious"},
        {R"({"villages": [{"x": 1, "q": 2}]})", "villages[0].q"},
        {R"({"villages": [{"radius": -4}]})", "villages[0].radius"},
        {R"({"center": [1]})", "center"},
        {R"({"seaFloorDepth": 20})", "seaFloorDepth"},
        {R"({"craterRadius": 500})", "craterRadius"},
        {R"([1, 2])", "object"},
    };
    for (const Case& c : cases) {
        IslandParams p;
        p.islandRadius = 123.0f;
        std::string error;
        EXPECT_FALSE(IslandParamsFromJson(Json::parse(c.json), p, &error)) << c.json;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.json << " -> " << error;
        EXPECT_FLOAT_EQ(p.islandRadius, 123.0f) << c.json;
        EXPECT_EQ(p.villages.size(), 3u) << c.json;
    }
}

}  // namespace
}  // namespace bf
