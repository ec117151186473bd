// The menu in the real window: the first scene, its mission discs as a player sees them, and a
// mouse click on the open mission that starts the level at it.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "game/flow/static_data.h"
#include "platform/core/project.h"
#include "platform/ui/ui.h"
#include "tests/app/window/mouse_click.h"
#include "tests/app/window/platform_fixture.h"
#include "tests/platform/render/pixel_regions.h"

namespace bf {
namespace {

class MenuWindow : public test::WindowPlatform {
protected:
    void SetUp() override {
        WindowPlatform::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ResetGameState();
        ASSERT_TRUE(world.LoadSceneNow(Project::Get().firstScene));
        ASSERT_EQ(world.sceneName(), "menu");
    }
    void TearDown() override {
        WindowPlatform::TearDown();
        ResetGameState();
    }
    // The middle of a mission's disc in window pixels (rows from the top).
    Vector2 Centre(int mission) {
        const Rect r = world.Find("Menu/Missions/Mission" + std::to_string(mission))
                           ->GetComponent<RectTransform>()
                           ->GetWorldRect();
        return Screen::ReferenceToWindow(r.center());
    }
    glm::vec3 Around(const render::Image& frame, Vector2 at, int half) {
        const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
        return render::test::Stats(frame, x - half, y - half, x + half, y + half).mean;
    }
};

// On a first start the first disc is the green "play" disc and the second the grey lock; a click
// on the first starts mission 1.
TEST_F(MenuWindow, TheOpenMissionShowsGreenAndAClickOnItStartsTheLevel) {
    Frame();
    const render::Image frame = Frame();
    // The ring of the disc, left of its white play mark.
    const glm::vec3 open = Around(frame, Centre(1) + Vector2{-30, 0}, 4);
    const glm::vec3 locked = Around(frame, Centre(2) + Vector2{-30, 0}, 4);
    EXPECT_GT(open.g, open.r + 60) << "green";
    EXPECT_GT(open.g, open.b + 60) << "green";
    EXPECT_LT(std::abs(locked.r - locked.b), 40.0f) << "grey";
    EXPECT_LT(locked.g, 120.0f) << "a dim lock";

    test::PushClick(Centre(1));
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(world.sceneName(), "volcano_island");
    EXPECT_EQ(StaticData::MissionLevel, 1);
}

}  // namespace
}  // namespace bf
