/*
 * Loads icon atlases, each a JSON table of named rectangles beside the PNG they cut up, and checks
 * both what is found and how a bad one is refused. The default atlas is tested by looking at its
 * pixels. Small atlases written into fresh directories cover missing files and, through a table of
 * cases, faulty JSON. Load answers a failure with null and a message, so the tests check the text
 * as well as the result.
 */
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/render/renderer.h"
#include "tests/support/test_support.h"

namespace bf::render {
namespace {

TEST(IconAtlas, BuildDrawsEveryHudIconInsideThePicture) {
    std::string error;
    auto atlas = IconAtlas::Load(IconAtlas::DefaultDirectory(), &error);
    // Asserted, not expected: the atlas is dereferenced on the next line.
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
        // uv holds the left and top edges in x and y, the right and bottom ones in z and w, so
        // these two checks rule out an empty or flipped rectangle.
        EXPECT_GT(r.uv.z, r.uv.x);
        EXPECT_GT(r.uv.w, r.uv.y);
        // Something is drawn in the icon: some pixels opaque, the corners clear.
        int opaque = 0;
        // Each pixel is four bytes with alpha last, hence the + 3. The cast to size_t makes the
        // index arithmetic run in that type instead of int.
        for (int y = r.y; y < r.y + r.height; ++y) {
            for (int x = r.x; x < r.x + r.width; ++x)
                opaque += img.rgba[(size_t(y) * img.width + x) * 4 + 3] > 200;
        }
        // More than a twentieth of the area must be nearly opaque: a 64 x 64 icon needs at least
        // 205 such pixels.
        EXPECT_GT(opaque, r.width * r.height / 20) << name;
        EXPECT_EQ(img.rgba[(size_t(r.y) * img.width + r.x) * 4 + 3], 0) << name << " corner";
    }
}

TEST(IconAtlas, UnknownNameAndMissingFilesAreNamed) {
    std::string error;
    auto atlas = IconAtlas::Load(IconAtlas::DefaultDirectory(), &error);
    ASSERT_NE(atlas, nullptr) << error;
    // Nothing is found, so no rectangle is needed to receive a result.
    EXPECT_FALSE(atlas->Find("no_such_icon", nullptr, &error));
    EXPECT_NE(error.find("no_such_icon"), std::string::npos) << error;

    // The directory is filled step by step: first without the table, then with the table alone,
    // then with the picture too. Each refusal has to name the file missing at that step, so the
    // order matters.
    auto dir = bf::test::FreshDir("icon-atlas");
    EXPECT_EQ(IconAtlas::Load(dir.string(), &error), nullptr);
    EXPECT_NE(error.find("icons.json"), std::string::npos) << error;

    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before Load reads it.
    std::ofstream(dir / "icons.json")
        << R"({"width": 4, "height": 4, "image": "icons.png", "icons": {"a": {"x": 0, "y": 0, "w": 2, "h": 2}}})";
    EXPECT_EQ(IconAtlas::Load(dir.string(), &error), nullptr);
    EXPECT_NE(error.find("icons.png"), std::string::npos) << error;

    // 4 x 4 pixels of four bytes are the 64 bytes, all 255: opaque white.
    Image px{4, 4, std::vector<uint8_t>(64, 255)};
    ASSERT_TRUE(WritePng((dir / "icons.png").string(), px, &error)) << error;
    auto small = IconAtlas::Load(dir.string(), &error);
    ASSERT_NE(small, nullptr) << error;
    IconRect r;
    ASSERT_TRUE(small->Find("a", &r, &error));
    // The 2 x 2 rectangle at the origin of a 4 x 4 picture ends at 2 / 4 = 0.5 on both axes.
    EXPECT_EQ(r.uv, glm::vec4(0, 0, 0.5f, 0.5f));
}

// One faulty table and the message it must cause. The name becomes part of the test's name, so it
// has to be unique and free of spaces and punctuation. The JSON is a std::string because one case
// holds a NUL byte, where a plain C string would end.
struct BadAtlas {
    const char* name;
    std::string json;  // for a picture of 4 x 4
    const char* says;  // part of the message, after the file's name
};

class BadAtlasFiles : public ::testing::TestWithParam<BadAtlas> {};

// Players may edit the file: whatever is wrong in it, the atlas is refused whole with one line
// naming the file and the entry, and nothing of it is used.
TEST_P(BadAtlasFiles, AreRefusedNamingTheFileAndTheEntry) {
    auto dir = bf::test::FreshDir("icon-atlas-bad");
    std::string error;
    // The picture is good in every case, so a refusal can't come from a missing or unreadable PNG.
    ASSERT_TRUE(WritePng((dir / "icons.png").string(), Image{4, 4, std::vector<uint8_t>(64, 255)}, &error)) << error;
    // Binary mode writes the case's bytes unchanged, and a std::string is written by its length,
    // so a NUL byte reaches the file.
    std::ofstream(dir / "icons.json", std::ios::binary) << GetParam().json;
    EXPECT_EQ(IconAtlas::Load(dir.string(), &error), nullptr);
    const std::string file = (dir / "icons.json").string();
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the message begins with the file's path.
    EXPECT_EQ(error.rfind(file + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
}

// A good file for a 4 x 4 picture with `top` added to its keys and `icon` the keys of its icon "a".
std::string Atlas(const std::string& top, const std::string& icon) {
    // `top` follows a finished entry and must bring its own leading comma, or be empty. The
    // closing braces end the icon, the list of icons and the file, in that order.
    return R"({"width": 4, "height": 4, "image": "icons.png")" + top + R"(, "icons": {"a": {)" + icon + "}}}";
}
// A sound rectangle, the top left quarter of the picture, so a case that adds a misspelt key fails
// on that key alone.
const std::string kIconA = R"("x": 0, "y": 0, "w": 2, "h": 2)";

// The cases go from text that can't be parsed, through the top-level keys, to single icons. The
// large numbers are chosen to look right if cut to 32 bits: 4294967300 would become 4, the
// picture's true width, and 4294967298 would become 2. An x of 2147483647 plus a width of 2 goes
// past the largest int, so the edge must not be added up in that type. With y = 3 and a height of
// 2 the bottom is at 5, one row too far.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadAtlasFiles,
    ::testing::Values(
        BadAtlas{"NotJson", "{not json", "not valid JSON"},
        BadAtlas{"NulByte", std::string("{\"width\": 4\0}", 14), "a NUL byte"},
        BadAtlas{"NotAnObject", "[4, 4]", "expected an object, got an array"},
        BadAtlas{"IconGivenTwice", R"({"icons": {"a": {}, "a": {}}})", "the key \"a\" is given twice"},
        BadAtlas{"UnknownKey", Atlas(R"(, "widht": 4)", kIconA), "widht: unknown key of the atlas"},
        BadAtlas{"WidthMissing", R"({"height": 4, "image": "icons.png", "icons": {}})", "width: missing"},
        BadAtlas{"WidthWrapsPast32Bits", R"({"width": 4294967300, "height": 4, "image": "icons.png", "icons": {}})",
                 "width: expected a whole number from 1 to 2147483647, got 4294967300"},
        BadAtlas{"WidthAFraction", R"({"width": 4.5, "height": 4, "image": "icons.png", "icons": {}})",
                 "width: expected a whole number"},
        BadAtlas{"HeightZero", R"({"width": 4, "height": 0, "image": "icons.png", "icons": {}})",
                 "height: expected a whole number from 1 to 2147483647, got 0"},
        BadAtlas{"ImageNotAText", R"({"width": 4, "height": 4, "image": 7, "icons": {}})",
                 "image: expected the picture's file name"},
        BadAtlas{"IconsNotAnObject", R"({"width": 4, "height": 4, "image": "icons.png", "icons": []})",
                 "icons: expected an object of named rectangles"},
        BadAtlas{"IconNotAnObject", R"({"width": 4, "height": 4, "image": "icons.png", "icons": {"a": 3}})",
                 "icons.a: expected an object of x, y, w and h"},
        BadAtlas{"IconSideMissing", Atlas("", R"("x": 0, "y": 0, "w": 2)"), "icons.a.h: missing"},
        BadAtlas{"IconKeyMisspelt", Atlas("", kIconA + R"(, "wdith": 2)"), "icons.a.wdith: unknown key of an icon"},
        BadAtlas{"IconNegativeX", Atlas("", R"("x": -1, "y": 0, "w": 2, "h": 2)"),
                 "icons.a.x: expected a whole number from 0 to 2147483647, got -1"},
        BadAtlas{"IconWidthWrapsPast32Bits", Atlas("", R"("x": 0, "y": 0, "w": 4294967298, "h": 2)"),
                 "icons.a.w: expected a whole number from 1 to 2147483647, got 4294967298"},
        BadAtlas{"IconRightEdgePastTheLargestInt", Atlas("", R"("x": 2147483647, "y": 0, "w": 2, "h": 2)"),
                 "icons.a: the rectangle at 2147483647, 0 of 2 x 2 reaches past the picture (4 x 4)"},
        BadAtlas{"IconPastTheBottom", Atlas("", R"("x": 0, "y": 3, "w": 2, "h": 2)"),
                 "icons.a: the rectangle at 0, 3 of 2 x 2 reaches past the picture (4 x 4)"},
        BadAtlas{"SizeUnlikeThePicture", R"({"width": 8, "height": 4, "image": "icons.png", "icons": {}})",
                 "its size 8x4 does not match"}),
    [](const ::testing::TestParamInfo<BadAtlas>& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace bf::render
