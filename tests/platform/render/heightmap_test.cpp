/*
 * Builds island height maps from parameters and checks the ground against those same parameters:
 * the crater, beach, sea floor and villages first, then the interpolation between samples. Most
 * checks are bounds derived from the parameters, with a margin for noise or rounding. The
 * interpolation test works on one cell by hand, since both height and slope depend on which of its
 * two triangles a point falls in. The last tests read the parameters from JSON, where a refusal
 * must leave the caller's values untouched.
 */
#include "platform/core/heightmap.h"

#include <cmath>

#include <gtest/gtest.h>

namespace bf {
namespace {

IslandParams SmoothIsland() {
    IslandParams p;
    // 129 samples a side make 128 cells, so the middle of the grid falls on a sample.
    p.resolution = 129;
    p.coastNoise = 0.0f;  // a round coastline, so distances from the centre say where the beach is
    return p;
}

// Turns a bearing and a distance from the island's centre into a world position: 0 degrees points
// along +x and 90 along +z. The centre is a 2D vector, so its y is the world's z.
float HeightAtPolar(const Heightmap& map, const IslandParams& p, float radius, float degrees) {
    float a = glm::radians(degrees);
    return map.HeightAt(p.center.x + radius * std::cos(a), p.center.y + radius * std::sin(a));
}

TEST(Heightmap, VolcanoHasAHighRimAroundALowerCrater) {
    IslandParams p = SmoothIsland();
    Heightmap map = BuildIslandHeightmap(p);
    float centre = map.HeightAt(p.center.x, p.center.y);
    // The rim is tested on eight bearings, so a gap on one side fails there even if the rest
    // stands high.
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
        // Half a beach width inside the island's radius is the middle of the beach. The water
        // surface is at height 0, so the signs below tell land from sea.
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
    // The four corners and the middles of two sides, the samples at the border. Just the first
    // pair spells out its type; the bare braces after it take that type.
    for (auto [x, z] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}, {last / 2, 0}, {0, last / 2}}) {
        EXPECT_NEAR(map.At(x, z), p.seaFloorDepth, p.groundNoise + 0.5f) << x << "," << z;
    }
    EXPECT_GT(map.MinHeight(), p.seaFloorDepth - p.groundNoise - 0.5f);
}

TEST(Heightmap, VillageFlatsAreFlatAtTheirHeight) {
    IslandParams p;
    p.resolution = 257;
    // The loop below checks nothing when the list is empty, so the count is asserted first.
    ASSERT_EQ(p.villages.size(), 3u);
    Heightmap map = BuildIslandHeightmap(p);
    for (const VillageFlat& v : p.villages) {
        // Points whose whole cell lies inside the flat.
        float inner = v.radius - 1.5f * map.cellSize;
        // A point's cell reaches at most its diagonal away, about 1.41 cells, so staying 1.5 cells
        // inside the radius keeps all four corners on the flat. On too coarse a grid nothing would
        // be left to test.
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

TEST(Heightmap, HeightAtFollowsTheCellsDiagonalTrianglesAndClampsOffTheGrid) {
    IslandParams p;
    p.resolution = 65;
    Heightmap map = BuildIslandHeightmap(p);
    // The indices below count on 64 being the last sample on each axis.
    ASSERT_EQ(map.width, 65);
    ASSERT_EQ(map.heights.size(), 65u * 65u);
    // Samples with an index of 64 have no cell beyond them, so they also test the upper border of
    // the lookup.
    for (auto [x, z] : {std::pair{0, 0}, {10, 20}, {32, 32}, {31, 33}, {64, 64}, {64, 0}, {7, 64}}) {
        glm::vec3 s = map.SamplePosition(x, z);
        EXPECT_NEAR(map.HeightAt(s.x, s.z), map.At(x, z), 1e-4f) << x << "," << z;
    }
    // A cell on the volcano's flank, where the four corners do not lie in one plane.
    const int i = 30, k = 31;
    // The corners go round the cell: b is one step along x from a, d one step along z, and c lies
    // opposite a.
    const float a = map.At(i, k), b = map.At(i + 1, k), c = map.At(i + 1, k + 1), d = map.At(i, k + 1);
    // Were the corners in one plane, any way of splitting the cell would give the same heights. A
    // twist above 0.05 puts the mean of a and c more than 0.0125 from the mean of all four, well
    // past the 0.001 tolerance used below.
    ASSERT_GT(std::fabs(a + c - b - d), 0.05f) << "pick a twisted cell";
    const glm::vec3 o = map.SamplePosition(i, k);
    const float cs = map.cellSize;
    // The centre lies on the diagonal from (x, z) to (x + 1, z + 1): the mean of its two ends,
    // not of all four corners.
    EXPECT_NEAR(map.HeightAt(o.x + 0.5f * cs, o.z + 0.5f * cs), 0.5f * (a + c), 1e-3f);
    // Below the diagonal the plane of a, b, c; above it that of a, d, c.
    EXPECT_NEAR(map.HeightAt(o.x + 0.75f * cs, o.z + 0.25f * cs), a + 0.75f * (b - a) + 0.25f * (c - b), 1e-3f);
    // Walks three quarters of the way from a to d along z, then a quarter of the step from d to c
    // along x. With a = 0, d = 4 and c = 8 that is 3 + 1 = 4.
    EXPECT_NEAR(map.HeightAt(o.x + 0.25f * cs, o.z + 0.75f * cs), a + 0.75f * (d - a) + 0.25f * (c - d), 1e-3f);
    EXPECT_NEAR(map.HeightAt(o.x + 0.25f * cs, o.z), 0.75f * a + 0.25f * b, 1e-3f);
    // The slope is that triangle's, per world unit.
    const glm::vec2 lower = map.SlopeAt(o.x + 0.75f * cs, o.z + 0.25f * cs);
    // Each triangle has one edge along x and one along z, and these give its slope. Here they are
    // a to b and b to c; in the upper triangle d to c and a to d. The result's y is the slope
    // along z.
    EXPECT_NEAR(lower.x, (b - a) / cs, 1e-4f);
    EXPECT_NEAR(lower.y, (c - b) / cs, 1e-4f);
    const glm::vec2 upper = map.SlopeAt(o.x + 0.25f * cs, o.z + 0.75f * cs);
    EXPECT_NEAR(upper.x, (c - d) / cs, 1e-4f);
    EXPECT_NEAR(upper.y, (d - a) / cs, 1e-4f);
    // Off the grid the edge height runs on, flat outward.
    glm::vec3 corner = map.SamplePosition(64, 64);
    EXPECT_NEAR(map.HeightAt(corner.x + 500.0f, corner.z + 500.0f), map.At(64, 64), 1e-4f);
    // Both coordinates are clamped here, so the slope is exactly zero on both axes.
    EXPECT_EQ(map.SlopeAt(corner.x + 500.0f, corner.z + 500.0f), glm::vec2(0.0f));
    glm::vec3 edge = map.SamplePosition(64, 20);
    // Past the +x side only x is clamped: the slope across the border is zero, while along it the
    // ground still rises or falls between samples 20 and 21.
    EXPECT_EQ(map.SlopeAt(edge.x + 10.0f, edge.z + 0.5f * cs).x, 0.0f);
    EXPECT_NEAR(map.SlopeAt(edge.x + 10.0f, edge.z + 0.5f * cs).y, (map.At(64, 21) - map.At(64, 20)) / cs, 1e-4f);
}

TEST(Heightmap, SameSeedSameGroundOtherSeedOtherGround) {
    IslandParams p;
    p.resolution = 65;
    Heightmap a = BuildIslandHeightmap(p), b = BuildIslandHeightmap(p);
    // Compared without a tolerance: the same parameters must give the same floats.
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
    // A given list replaces the three default villages instead of adding to them.
    ASSERT_EQ(p.villages.size(), 1u);
    EXPECT_FLOAT_EQ(p.villages[0].z, 20.0f);
    // The village leaves out its blend, so it gets the default of a fresh VillageFlat.
    EXPECT_FLOAT_EQ(p.villages[0].blend, VillageFlat{}.blend);
    EXPECT_FLOAT_EQ(p.peakHeight, IslandParams{}.peakHeight);
}

TEST(IslandParamsJson, BadInputNamesTheKeyAndChangesNothing) {
    struct Case {
        const char* json;
        const char* mentions;
    };
    // All of these parse as JSON, so the refusal comes from IslandParamsFromJson itself. 1e39 and
    // 1e300 are finite as doubles but beyond the largest float, about 3.4e38.
    const Case cases[] = {
        {R"({"islandRadius": "big"})", "islandRadius"},
        {R"({"resolution": 1})", "resolution"},
        {R"({"resolution": 2.5})", "resolution"},
        {R"({"islandRadious": 100})", "islandRadious"},
        {R"({"villages": [{"x": 1, "q": 2}]})", "villages[0].q"},
        {R"({"villages": [{"radius": -4}]})", "villages[0].radius"},
        {R"({"center": [1]})", "center"},
        {R"({"center": [1e39, 0]})", "center"},
        {R"({"islandRadius": 1e300})", "islandRadius"},
        {R"({"seaFloorDepth": 20})", "seaFloorDepth"},
        {R"({"craterRadius": 500})", "craterRadius"},
        {R"([1, 2])", "object"},
    };
    for (const Case& c : cases) {
        IslandParams p;
        // A marker set before the call, to show whether a refused input was written in part. The
        // village count below does the same for the cases that bring a list of one.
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
