// The facility table is the one place a facility is registered: every facility folder is in it,
// and one reset brings the whole process state back to a fresh process's.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/ads/ad_sdk.h"
#include "platform/audio/audio.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/facilities.h"
#include "platform/input/input.h"
#include "platform/render/components.h"
#include "platform/services/rate_prompt.h"
#include "platform/services/services.h"
#include "platform/ui/ui.h"

namespace bf {
namespace {

// Compares the facility table with the folders on disk, then runs what is built on it: type
// registration, attaching to a world, and the reset. What the facilities hold is static and
// outlives a test, so the tests that press keys or change settings end with ResetProcessState. A
// world has to be current before facilities attach to it, and the pointer to it is cleared while
// the local world still exists.
TEST(Facilities, EveryFacilityFolderIsInTheTableOnce) {
    std::set<std::string> folders;
    // The path is relative, so the working directory must be the root of the source tree. A folder
    // counts as a facility only with a CMakeLists.txt directly inside it.
    for (const auto& e : std::filesystem::directory_iterator("platform"))
        if (e.is_directory() && std::filesystem::exists(e.path() / "CMakeLists.txt"))
            folders.insert(e.path().filename().string());
    ASSERT_FALSE(folders.empty()) << "the tests run from the source tree";
    std::set<std::string> listed;
    for (const Facility& f : Facilities())
        EXPECT_TRUE(listed.insert(std::string(f.name)).second) << f.name << " is listed twice";
    // Equality works both ways: it fails for a folder the table lacks and for an entry without a
    // folder. Duplicates would vanish in the set, hence the check on each insert.
    EXPECT_EQ(listed, folders);
}

TEST(Facilities, RegistrationGivesEveryFacilitysTypes) {
    RegisterFacilityTypes();
    for (const char* type : {"Transform", "SphereCollider", "Animator", "Button", "KeyShortcut", "AudioSource",
                             "HouseAdvertScreen", "MeshRenderer", "RatePromptChoices"})
        EXPECT_NE(Registry::Find(type), nullptr) << type;
}

TEST(Facilities, AttachingJoinsTheFramesOfTheWorld) {
    World world;
    World::SetCurrent(&world);
    AttachFacilities(world);
    // The press is set before the frame because the down edge appears only once a frame has taken
    // it in.
    Input::SetKey("Space", true);
    world.Frame(1.0 / 60);
    EXPECT_TRUE(Input::GetKeyDown("Space")) << "the input facility took part in the frame";
    ResetProcessState();
    World::SetCurrent(nullptr);
}

TEST(Facilities, OneResetBringsBackAFreshProcessState) {
    RegisterFacilityTypes();
    Time::timeScale = 0;
    Time::frameCount = 99;
    Input::SetKey("Space", true);
    RenderSettings::fog = !RenderSettings::fog;
    const bool freshFog = [] {
        RenderSettings::Reset();
        return RenderSettings::fog;
    }();
    // Fog now differs from its fresh value whichever that is: if fresh is false, it is set to true
    // here and must read false after the reset.
    RenderSettings::fog = !freshFog;
    RatePrompt::Show();
    ASSERT_TRUE(RatePrompt::IsShowing());
    AdSdk::Initialise();
    UI::SetScreenCover([] { return true; });
    Services::Quit();

    ResetProcessState();

    EXPECT_EQ(Time::timeScale, 1);
    EXPECT_EQ(Time::frameCount, 0);
    EXPECT_FALSE(Input::GetKey("Space"));
    EXPECT_EQ(RenderSettings::fog, freshFog);
    EXPECT_FALSE(RatePrompt::IsShowing());
    EXPECT_FALSE(AdSdk::initialised());
    EXPECT_FALSE(UI::ScreenCovered());
    EXPECT_FALSE(Services::QuitRequested());
}

}  // namespace
}  // namespace bf
