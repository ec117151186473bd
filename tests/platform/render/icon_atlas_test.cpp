#include <fstream>

#include <gtest/gtest.h>

#include "platform/render/renderer.h"
#include "tests/support/test_support.h"

namespace bf::render {
namespace {

TEST(IconAtlas, BuildDrawsEveryHudIconInsideThePicture) {
    std::string error;
    auto atlas = IconAtlas::Load(IconAtlas::DefaultDirectory(), &error);
    ASSERT_NE(atlas, nullptr) << error;
    const Image& img = atlas->Picture();
    for (const char* name : {"joystick_pad", "joystick_knob", "eat",
                             "drink",        "companion",     "baby",
                             "attack",       "jump",          "dash",
                             "health",       "energy",        "hunger",
                             "water",        "crit_locked",   "crit_unlocked",
                             "mission_play", "mission_lock",  "mission_check",
                             "arrow",        "button_round",  "button_rounded_rect",
                             "pause"}) {
        IconRect r;
        ASSERT_TRUE(atlas->Find(name, &r, &error)) << error;
        EXPECT_GT(r.uv.z, r.uv.x);
        EXPECT_GT(r.uv.w, r.uv.y);
        // Something is drawn in the icon: some pixels opaque, the corners clear.
        int opaque = 0;
        for (int y = r.y; y < r.y + r.height; ++y) {
            for (int x = r.x; x < r.x + r.width; ++x)
                opaque += img.rgba[(size_t(y) * img.width + x) * 4 + 3] > 200;
        }
        EXPECT_GT(opaque, r.width * r.height / 20) << name;
        EXPECT_EQ(img.rgba[(size_t(r.y) * img.width + r.x) * 4 + 3], 0) << name << " corner";
    }
}

TEST(IconAtlas, UnknownNameAndMissingFilesAreNamed) {
    std::string error;
    auto atlas = IconAtlas::Load(IconAtlas::DefaultDirectory(), &error);
    ASSERT_NE(atlas, nullptr) << error;
    EXPECT_FALSE(atlas->Find("no_such_icon", nullptr, &error));
    EXPECT_NE(error.find("no_such_icon"), std::string::npos) << error;

    auto dir = bf::test::FreshDir("icon-atlas");
    EXPECT_EQ(IconAtlas::Load(dir.string(), &error), nullptr);
    EXPECT_NE(error.find("icons.json"), std::string::npos) << error;

    std::ofstream(dir / "icons.json")
        << R"({"width": 4, "height": 4, "icons": {"a": {"x": 0, "y": 0, "w": 2, "h": 2}}})";
    EXPECT_EQ(IconAtlas::Load(dir.string(), &error), nullptr);
    EXPECT_NE(error.find("icons.png"), std::string::npos) << error;

    Image px{4, 4, std::vector<uint8_t>(64, 255)};
    ASSERT_TRUE(WritePng((dir / "icons.png").string(), px, &error)) << error;
    auto small = IconAtlas::Load(dir.string(), &error);
    ASSERT_NE(small, nullptr) << error;
    IconRect r;
    ASSERT_TRUE(small->Find("a", &r, &error));
    EXPECT_EQ(r.uv, glm::vec4(0, 0, 0.5f, 0.5f));

    std::ofstream(dir / "icons.json")
        << R"({"width": 4, "height": 4, "icons": {"a": {"x": 3, "y": 0, "w": 2, "h": 2}}})";
    EXPECT_EQ(IconAtlas::Load(dir.string(), &error), nullptr);
    EXPECT_NE(error.find("'a'"), std::string::npos) << error;
    std::ofstream(dir / "icons.json") << "{not json";
    EXPECT_EQ(IconAtlas::Load(dir.string(), &error), nullptr);
    EXPECT_NE(error.find("icons.json"), std::string::npos) << error;
}

}  // namespace
}  // namespace bf::render
