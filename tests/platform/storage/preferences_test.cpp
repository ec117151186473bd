// The player's preferences file: every setting written and read back, the folder it lives in, the
// atomic write, and damaged or hand-edited files read as far as they are valid.
#include "platform/storage/preferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "tests/support/test_support.h"

namespace bf {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as given. The temporary stream is closed at the end of the
// statement, so the file is complete on return.
void WriteAll(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

class PreferencesFileTest : public ::testing::Test {
protected:
    void SetUp() override { dir = test::FreshDir("preferences"); }
    // Preferences is used through static calls, so what one test opened or set has to be dropped
    // before the next.
    void TearDown() override { Preferences::Reset(); }
    fs::path dir;
};

struct RoundTripCase {
    const char* name;
    std::function<void(PreferenceValues&)> change;
};

// The parameter comes from WithParamInterface and not TestWithParam, because the fixture already
// derives from ::testing::Test and a second such base would be ambiguous.
class EachPreference : public PreferencesFileTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(EachPreference, IsWrittenAndReadBack) {
    PreferenceValues v;
    GetParam().change(v);
    // A case that left the defaults in place would pass even if nothing were written or read.
    ASSERT_FALSE(v == PreferenceValues{}) << "the case changes something";
    std::string error;
    ASSERT_TRUE(PreferencesFile::Write(dir / "preferences.json", v, &error)) << error;
    Preferences::Open(dir);
    EXPECT_TRUE(Preferences::Get() == v) << test::ReadFileText(dir / "preferences.json");
    // Values just loaded equal the file, so opening must not count as a change to save.
    EXPECT_FALSE(Preferences::Dirty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EachPreference,
    ::testing::Values(RoundTripCase{"MusicVolume", [](PreferenceValues& v) { v.musicVolume = 0.25f; }},
                      RoundTripCase{"EffectsVolume", [](PreferenceValues& v) { v.effectsVolume = 0.4f; }},
                      RoundTripCase{"Mute", [](PreferenceValues& v) { v.mute = true; }},
                      RoundTripCase{"Fullscreen", [](PreferenceValues& v) { v.fullscreen = true; }},
                      RoundTripCase{"FrameCap30", [](PreferenceValues& v) { v.frameCap = 30; }},
                      RoundTripCase{"FrameCap120", [](PreferenceValues& v) { v.frameCap = 120; }},
                      RoundTripCase{"FrameCapUnlimited", [](PreferenceValues& v) { v.frameCap = 0; }},
                      RoundTripCase{"Vsync", [](PreferenceValues& v) { v.vsync = false; }},
                      RoundTripCase{"UnderwaterEffect",
                                    [](PreferenceValues& v) { v.underwaterEffect = false; }},
                      RoundTripCase{"Keys",
                                    [](PreferenceValues& v) {
                                        v.keys = {{"Jump", "K"}, {"Pause", "P"}};
                                    }},
                      RoundTripCase{"GamepadButtons",
                                    [](PreferenceValues& v) {
                                        v.gamepad = {{"Jump", "b"}};
                                    }},
                      RoundTripCase{"UnknownKeysKept",
                                    [](PreferenceValues& v) {
                                        // Stands for {"colourBlindMode": {"kind": 2}}, a setting
                                        // the program has no field for; it is held in unknown and
                                        // must survive the trip with its nesting.
                                        v.unknown = {{"colourBlindMode", {{"kind", 2}}}};
                                    }}),
    [](const auto& tc) { return std::string(tc.param.name); });

struct DamagedCase {
    const char* name;
    const char* text;
    std::function<void(PreferenceValues&)> expected;  // from the defaults
    // Compared as a whole list, so wording and order count and an extra warning fails the case.
    std::vector<std::string> warnings;
};

class DamagedFile : public PreferencesFileTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFile, IsReadAsFarAsValidWithOneWarningPerBadSetting) {
    const DamagedCase& c = GetParam();
    auto r = PreferencesFile::Parse(c.text);
    // Each case starts from the defaults and sets only what should survive, so a setting wrongly
    // dropped or wrongly kept shows up as a difference.
    PreferenceValues expected;
    c.expected(expected);
    EXPECT_TRUE(r.values == expected) << PreferencesFile::ToJson(r.values).dump();
    EXPECT_EQ(r.warnings, c.warnings);
}

// Positions in the warnings count from 1, and a text cut short is reported one past its last byte:
// the first has 68 bytes and gives 69, the second has 30 and gives 31, the empty one gives 1. In
// the second, the 3 of frameCap touches the cut and could be the start of 30, so it is not taken
// and the default stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFile,
    ::testing::Values(
        DamagedCase{
            "CutShortInTheKeys",
            R"({"musicVolume": 0.3, "mute": true, "keys": {"Jump": "K", "Pause": "P)",
            [](PreferenceValues& v) {
                v.musicVolume = 0.3f;
                v.mute = true;
                // Jump was complete before the cut and is kept; Pause ends inside its text, so the
                // P already read is dropped.
                v.keys = {{"Jump", "K"}};
            },
            {"\"keys.Pause\": the file is damaged from byte 69 on; the settings from there on take their "
             "defaults"}},
        DamagedCase{
            "CutShortBetweenSettings",
            R"({"vsync": false, "frameCap": 3)",
            [](PreferenceValues& v) { v.vsync = false; },
            {"\"frameCap\": the file is damaged from byte 31 on; the settings from there on take their "
             "defaults"}},
        DamagedCase{"WrongTypes",
                    R"({"musicVolume": "loud", "effectsVolume": 0.5, "mute": 1, "frameCap": 75,
                        "fullscreen": true, "keys": {"Jump": 3, "Dash": "B"}, "gamepad": []})",
                    [](PreferenceValues& v) {
                        // A bad setting costs only itself: the valid ones around it are still
                        // read, and inside keys the bad Jump leaves Dash in place. A number of the
                        // right type can still be refused, as 75 is not one of the allowed frame
                        // caps.
                        v.effectsVolume = 0.5f;
                        v.fullscreen = true;
                        v.keys = {{"Dash", "B"}};
                    },
                    {"\"musicVolume\" is not a number from 0 to 1; the default is used",
                     "\"mute\" is not true or false; the default is used",
                     "\"frameCap\" is not 30, 60, 120 or 0 (no cap); the default is used",
                     "\"keys.Jump\" is not a text; the default is used",
                     "\"gamepad\" is not an object of actions; the default keys are used"}},
        DamagedCase{"OutOfRange",
                    R"({"musicVolume": 1.5, "effectsVolume": -0.1, "underwaterEffect": false})",
                    [](PreferenceValues& v) { v.underwaterEffect = false; },
                    {"\"musicVolume\" is not a number from 0 to 1; the default is used",
                     "\"effectsVolume\" is not a number from 0 to 1; the default is used"}},
        DamagedCase{"UnknownKeysKeptWithoutAWarning",
                    R"({"mute": true, "newerSetting": [1, 2]})",
                    [](PreferenceValues& v) {
                        v.mute = true;
                        v.unknown = {{"newerSetting", {1, 2}}};
                    },
                    {}},
        DamagedCase{"NotAnObject",
                    R"([0.5, true])",
                    [](PreferenceValues&) {},
                    {"the file does not hold an object of settings; every setting takes its default"}},
        DamagedCase{"Empty",
                    "",
                    [](PreferenceValues&) {},
                    {"the file is damaged from byte 1 on; the settings from there on take their defaults"}}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(PreferencesFileTest, AnUnknownKeyIsWrittenBackAsItWas) {
    WriteAll(dir / "preferences.json", R"({"mute": true, "laterVersion": {"a": [1, "b"]}})");
    Preferences::Open(dir);
    PreferenceValues v = Preferences::Get();
    // One known setting changes so that Save has something to write; the rewrite is the point
    // where the unknown key could get lost.
    v.musicVolume = 0.2f;
    Preferences::Set(v);
    ASSERT_TRUE(Preferences::Save());
    Json j;
    std::string error;
    ASSERT_TRUE(ParseJson(test::ReadFileText(dir / "preferences.json"), j, &error)) << error;
    EXPECT_EQ(j["laterVersion"], Json::parse(R"({"a": [1, "b"]})"));
    EXPECT_EQ(j["mute"], true);
    // Compared as text, because 0.2f widened to a double would be written as 0.20000000298023224.
    EXPECT_EQ(j["musicVolume"].dump(), "0.2") << "the shortest form of the float";
}

TEST_F(PreferencesFileTest, AMissingFileIsAFirstStartAndNothingIsWrittenUntilAChange) {
    // Neither the folder nor the file exists, which has to give the defaults and not a failure.
    Preferences::Open(dir / "none");
    EXPECT_TRUE(Preferences::Get() == PreferenceValues{});
    // Having nothing to save counts as success, so true here does not mean that a file was
    // written.
    ASSERT_TRUE(Preferences::Save());
    EXPECT_FALSE(fs::exists(dir / "none")) << "an unchanged first start writes nothing";
    PreferenceValues v;
    v.frameCap = 30;
    Preferences::Set(v);
    EXPECT_TRUE(Preferences::Dirty());
    ASSERT_TRUE(Preferences::Save());
    EXPECT_TRUE(fs::exists(dir / "none" / "preferences.json")) << "the folder is made";
    EXPECT_FALSE(fs::exists(dir / "none" / "preferences.json.new")) << "the new file was renamed over";
    EXPECT_FALSE(Preferences::Dirty());
}

TEST_F(PreferencesFileTest, AFileThatCannotBeWrittenLeavesTheOldOneAndSaysWhy) {
    WriteAll(dir / "preferences.json", R"({"mute": true})");
    // A folder where the new file would go: the write fails before the rename.
    fs::create_directories(dir / "preferences.json.new" / "x");
    PreferenceValues v;
    // Both values differ from what a write over the old file would have to leave alone, so even a
    // partial overwrite shows in the last check.
    v.mute = false;
    v.vsync = false;
    std::string error;
    // The path of the new file is a directory with a child in it, so it can neither be opened for
    // writing nor be removed as an empty directory.
    EXPECT_FALSE(PreferencesFile::Write(dir / "preferences.json", v, &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(test::ReadFileText(dir / "preferences.json"), R"({"mute": true})");
}

TEST_F(PreferencesFileTest, AppliersHearTheValuesNowAndAtEveryChangeUntilRemoved) {
    std::vector<float> heard;
    const int id =
        Preferences::AddApplier([&](const PreferenceValues& p) { heard.push_back(p.musicVolume); });
    PreferenceValues v;
    v.musicVolume = 0.1f;
    Preferences::Set(v);
    Preferences::Set(v);  // no change: nobody is told
    // The applier refers to the local vector heard, so it must also be gone before this test
    // returns.
    Preferences::RemoveApplier(id);
    v.musicVolume = 0.7f;
    Preferences::Set(v);
    // 0.8 is the default volume, heard on registration, and 0.1 comes from the first Set. The
    // repeated Set changes nothing and 0.7 arrives after the removal, so neither is in the list.
    EXPECT_EQ(heard, (std::vector<float>{0.8f, 0.1f}));
}

struct FolderCase {
    const char* name;
    const char* option;
    // Null for xdg or home means that the variable is not set at all; the option is instead left
    // empty when it is not given.
    const char* xdg;
    const char* home;
    const char* expected;
};

// Saves both variables before a case changes them and restores them afterwards, since the
// environment is shared by all tests in the process.
class ConfigFolder : public ::testing::TestWithParam<FolderCase> {
protected:
    void SetUp() override {
        Keep("XDG_CONFIG_HOME");
        Keep("HOME");
    }
    void TearDown() override {
        for (const auto& [name, value] : kept_)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    // Null has to take the unsetenv branch, because setenv needs a real string.
    static void Set(const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); }

private:
    // The value is copied, as the pointer from getenv may go stale once the variable changes. An
    // empty optional records a variable that was not set, which TearDown must tell apart from one
    // set to an empty text.
    void Keep(const char* name) {
        const char* v = std::getenv(name);
        kept_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

TEST_P(ConfigFolder, IsTheOptionElseXdgElseHome) {
    const FolderCase& c = GetParam();
    Set("XDG_CONFIG_HOME", c.xdg);
    Set("HOME", c.home);
    EXPECT_EQ(PreferencesFile::ResolveConfigDir(c.option), fs::path(c.expected));
}

// The option is used as it stands, while the two variables get a folder of the game's own added:
// directly below XDG_CONFIG_HOME, but below .config in HOME. The relative path cfg is passed over
// as if the variable were not set, so that case ends in HOME although XDG_CONFIG_HOME has a value.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigFolder,
    ::testing::Values(FolderCase{"Option", "rig/config", "/x/cfg", "/x/home", "rig/config"},
                      FolderCase{"Xdg", "", "/x/cfg", "/x/home", "/x/cfg/brinefall"},
                      FolderCase{"RelativeXdgIsIgnored", "", "cfg", "/x/home", "/x/home/.config/brinefall"},
                      FolderCase{"Home", "", nullptr, "/x/home", "/x/home/.config/brinefall"}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace bf
