// The level's HUD in the real window: warnings that show on an empty bar, and the developer
// overlay clear of the bars. The world behind the HUD is switched off, so that only the HUD moves.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "game/player/player_controller.h"
#include "platform/core/assets.h"
#include "platform/render/components.h"
#include "platform/ui/ui.h"
#include "tests/app/window/platform_fixture.h"
#include "tests/platform/render/pixel_regions.h"

namespace bf {
namespace {

class HudWindow : public test::WindowPlatform {
protected:
    void SetUp() override {
        WindowPlatform::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(world.LoadSceneNow("volcano_island"));
        for (MeshRenderer* mr : world.FindObjectsOfType<MeshRenderer>())
            mr->SetEnabled(false);
        player = PlayerController::Instance();
        ASSERT_NE(player, nullptr);
        // The damage flash that comes with an empty stomach covers the whole screen.
        player->damage_popup = {};
    }

    // The bar's frame and icon in window pixels (rows from the top), as ReadFrame gives them.
    struct PixelRect {
        int x0, y0, x1, y1;
    };
    PixelRect OnScreen(const std::string& bar) {
        Rect r = world.Find("HUD/Bars/" + bar)->GetComponent<RectTransform>()->GetWorldRect();
        Rect icon = world.Find("HUD/Bars/" + bar + "/Icon")->GetComponent<RectTransform>()->GetWorldRect();
        const Vector2 lo = Screen::ReferenceToWindow({std::min(r.xMin(), icon.xMin()), r.yMin()});
        const Vector2 hi = Screen::ReferenceToWindow({r.xMax(), r.yMax()});
        return {static_cast<int>(lo.x), static_cast<int>(hi.y), static_cast<int>(hi.x), static_cast<int>(lo.y)};
    }
    // How far the bar's look swings over `frames` frames: the largest distance between its mean
    // colours.
    float Swing(const std::string& bar, int frames) {
        const PixelRect p = OnScreen(bar);
        std::vector<glm::vec3> means;
        for (int i = 0; i < frames; ++i)
            means.push_back(render::test::Stats(Frame(), p.x0, p.y0, p.x1, p.y1).mean);
        float most = 0;
        for (const auto& a : means)
            for (const auto& b : means)
                most = std::max(most, glm::length(a - b));
        return most;
    }

    PlayerController* player = nullptr;
};

// At 0 hunger the bar is empty, yet its warning blinks plainly; the full bars beside it stay still.
TEST_F(HudWindow, TheHungerWarningShowsOnAnEmptyBar) {
    (*player->Stats())[StatType::hunger] = 0;
    // The next hunger tick (every 2 s) finds the stomach empty and raises the warning.
    for (int i = 0; i < 130 && !player->hunger_indicator->Panic(); ++i)
        world.Frame(1.0 / 60);
    ASSERT_TRUE(player->hunger_indicator->Panic());
    EXPECT_FLOAT_EQ(player->hunger_indicator->Value(), 0.0f);
    // One blink lasts 0.6 s.
    EXPECT_GT(Swing("Hunger", 40), 25.0f) << "the warning is seen on the empty bar";
    EXPECT_LT(Swing("Energy", 10), 2.0f) << "a bar without a warning stays still";
}

// The developer overlay (F3) sits where it covers none of the bars.
TEST_F(HudWindow, TheDeveloperOverlayLeavesTheBarsClear) {
    auto key = [](Uint32 type) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = SDLK_F3;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    };
    Frame();
    render::Image without = Frame();
    key(SDL_KEYDOWN);
    Frame();
    key(SDL_KEYUP);
    render::Image with = Frame();
    EXPECT_GT(render::test::ChangedFraction(without, with, 0, 0, with.width, with.height), 0.005f)
        << "F3 shows the overlay";
    for (const char* bar : {"Health", "Energy", "Hunger", "Water"}) {
        const PixelRect p = OnScreen(bar);
        EXPECT_LT(render::test::ChangedFraction(without, with, p.x0, p.y0, p.x1, p.y1), 0.01f) << bar;
    }
}

}  // namespace
}  // namespace bf
