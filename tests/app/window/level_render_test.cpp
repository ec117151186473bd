// The level seen through the player's camera in the real window: sea, island on the horizon, the
// dolphin in front and the HUD over it. Each part is found by switching it off for one frame.
#include <gtest/gtest.h>

#include "platform/core/assets.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/render/components.h"
#include "platform/render/renderer.h"
#include "platform/ui/ui.h"
#include "tests/app/window/platform_fixture.h"
#include "tests/platform/render/pixel_regions.h"

namespace bf {
namespace {

using render::test::ChangedFraction;
using render::test::Stats;

// Where the pixels that differ between two frames lie.
struct Change {
    float fraction = 0;
    float meanRow = 0;  // 0 top .. 1 bottom
};

Change Compare(const render::Image& a, const render::Image& b) {
    double changed = 0, rows = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (glm::length(render::test::PixelAt(a, x, y) - render::test::PixelAt(b, x, y)) > 30.0f) {
                ++changed;
                rows += y;
            }
        }
    }
    Change c;
    c.fraction = static_cast<float>(changed / (static_cast<double>(a.width) * a.height));
    c.meanRow = changed > 0 ? static_cast<float>(rows / changed / a.height) : 0.0f;
    return c;
}

class LevelRender : public test::WindowPlatform {
protected:
    void SetUp() override {
        WindowPlatform::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!Assets::Find("scenes/volcano_island.json")) GTEST_SKIP() << "the level scene is not there";
        ASSERT_TRUE(world.LoadSceneNow("volcano_island"));
        if (world.FindObjectsOfType<MeshRenderer>().empty()) GTEST_SKIP() << "the level draws no meshes yet";
        // The first start's tutorial covers the middle of the screen: the level is seen as a
        // player who has been through it sees it.
        if (GameObject* tutorial = world.Find("HUD/Tutorial")) tutorial->SetActive(false);
    }

    // Switches renderers off for one frame and gives that frame.
    template <class Pred>
    render::Image Without(Pred pred) {
        std::vector<MeshRenderer*> off;
        for (MeshRenderer* mr : world.FindObjectsOfType<MeshRenderer>())
            if (mr->enabled() && pred(*mr)) {
                mr->SetEnabled(false);
                off.push_back(mr);
            }
        EXPECT_FALSE(off.empty());
        render::Image image = Frame();
        for (MeshRenderer* mr : off)
            mr->SetEnabled(true);
        return image;
    }
};

TEST_F(LevelRender, PlayersCameraSeesSeaIslandDolphinAndHud) {
    for (int i = 0; i < 20; ++i)
        Frame();
    Time::timeScale = 0;  // still waves and swimmers, so that frames differ only by what is switched off
    render::Image full = Frame();
    const int w = full.width, h = full.height;
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 720);
    auto whole = Stats(full, 0, 0, w, h);
    EXPECT_GT((whole.mean.r + whole.mean.g + whole.mean.b) / 3.0f, 50.0f) << "frame is dark";
    EXPECT_GT(whole.lumaSpread, 10.0f) << "frame is uniform";

    GameObject* player = world.FindWithTag("Player");
    ASSERT_NE(player, nullptr);
    const Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);

    render::Image noWater = Without([](const MeshRenderer& mr) { return mr.water; });
    EXPECT_GT(ChangedFraction(full, noWater, 0, h * 17 / 20, w, h), 0.5f)
        << "the sea fills the bottom of the view";

    Change island = Compare(full, Without([](const MeshRenderer& mr) { return mr.generator == "terrain"; }));
    EXPECT_GT(island.fraction, 0.01f) << "the island is in view";
    EXPECT_LT(island.fraction, 0.6f) << "the camera is not inside the island";
    EXPECT_GT(island.meanRow, 0.15f);
    EXPECT_LT(island.meanRow, 0.7f) << "the island stands on the horizon";

    Vector3 at = cam->WorldToScreenPoint(player->transform()->position());
    ASSERT_GT(at.z, 0) << "the dolphin is in front of the camera";
    const int dx = static_cast<int>(at.x), dy = h - static_cast<int>(at.y);
    render::Image noDolphin = Without([&](const MeshRenderer& mr) {
        for (const Transform* t = mr.transform(); t; t = t->parent())
            if (t == player->transform()) return true;
        return false;
    });
    EXPECT_GT(ChangedFraction(full, noDolphin, dx - 60, dy - 40, dx + 60, dy + 40), 0.03f)
        << "the dolphin is drawn where it swims";

    std::vector<GameObject*> canvases;
    for (Canvas* c : world.FindObjectsOfType<Canvas>())
        if (c->isRootCanvas() && c->enabled()) canvases.push_back(c->gameObject());
    for (GameObject* c : canvases)
        c->SetActive(false);
    render::Image noHud = Frame();
    for (GameObject* c : canvases)
        c->SetActive(true);
    Change hud = Compare(full, noHud);
    EXPECT_GT(hud.fraction, 0.02f) << "the HUD is drawn over the scene";
    auto sky = Stats(noHud, w / 3, 0, w * 2 / 3, h / 20);
    EXPECT_GT(sky.mean.b, sky.mean.r) << "sky above the horizon";
}

// Sand: the beach's light, yellowish colour.
float SandFraction(const render::Image& img) {
    double sand = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const glm::vec3 c = render::test::PixelAt(img, x, y);
            sand += c.r > 200 && c.g > 180 && c.b < c.r - 25 ? 1 : 0;
        }
    return static_cast<float>(sand / (static_cast<double>(img.width) * img.height));
}

TEST_F(LevelRender, SwimmingIntoTheBeachTheCameraSeesTheIslandFromOutside) {
    GameObject* player = world.FindWithTag("Player");
    ASSERT_NE(player, nullptr);
    // Straight at the south beach, holding forward for seconds after getting there.
    player->transform()->SetPosition({0, 0, -158});
    player->transform()->SetEulerAngles({0, 0, 0});
    Input::SetScriptAxes(0, 1);
    for (int i = 0; i < 5 * 60; ++i)
        world.Frame(1.0 / 60);
    Input::SetScriptAxes(0, 0);
    Time::timeScale = 0;
    render::Image full = Frame();
    const int w = full.width, h = full.height;
    const Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    EXPECT_LT(cam->transform()->position().z, -140.0f) << "the camera stayed off the beach";

    EXPECT_LT(SandFraction(full), 0.4f) << "not a picture full of sand";
    // The island stands in the middle of the picture, the sky over it, the sea under it.
    Change island = Compare(full, Without([](const MeshRenderer& mr) { return mr.generator == "terrain"; }));
    EXPECT_GT(island.fraction, 0.3f) << "the beach and the volcano are in front";
    for (int x0 : {0, w * 5 / 6}) {
        auto sky = Stats(full, x0, 0, x0 + w / 6, h / 20);
        EXPECT_GT(sky.mean.b, sky.mean.r) << "sky in the top corner at " << x0;
    }
    render::Image noWater = Without([](const MeshRenderer& mr) { return mr.water; });
    EXPECT_GT(ChangedFraction(full, noWater, 0, h * 9 / 10, w, h), 0.5f) << "the shallows fill the bottom";
}

}  // namespace
}  // namespace bf
