/*
 * Checks the health bar and the plain indicator: fill width, fades and turning toward the camera.
 * The fixture builds a back sprite with a scaled fill under it; the tests call Init, then Show,
 * Hide or SetValue, and step frames. With anim_time at 0.5 s and frames of 0.125 s, a full fade
 * takes four steps of 0.25 alpha, which the exact comparisons rely on.
 */
#include "game/ui/health_bars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/game/ui/hud_fixture.h"

namespace bf {
namespace {

class HealthBarTest : public test::HudFixture {
protected:
    void SetUp() override {
        HudFixture::SetUp();
        GameObject* obj = w.CreateObject("Bar");
        back = obj->AddComponent<SpriteRenderer>();
        GameObject* fillObj = w.CreateObject("Fill", obj->transform());
        // A width of 2 tells the remembered base width from a plain 1, and the height of 3 shows
        // that setting a value writes the whole scale, with y and z becoming 1.
        fillObj->transform()->localScale = {2, 3, 1};
        fill = fillObj->AddComponent<SpriteRenderer>();
        fill->color = Color{0, 1, 0, 1};
        bar = obj->AddComponent<HealthIndicator>();
        bar->sr_back = back;
        bar->sr_fill = fill;
        bar->anim_time = 0.5f;
    }
    Vector3 FillScale() const { return fill->transform()->localScale; }

    HealthIndicator* bar = nullptr;
    SpriteRenderer* back = nullptr;
    SpriteRenderer* fill = nullptr;
};

TEST_F(HealthBarTest, TheValueSetsTheFillWidthFromTheFirstInit) {
    EXPECT_FALSE(bar->inited);
    bar->Init();
    EXPECT_TRUE(bar->inited);
    EXPECT_EQ(bar->fill_trans.get(), fill->transform());
    EXPECT_FLOAT_EQ(bar->base_x_scale, 2);
    EXPECT_FLOAT_EQ(bar->value(), 1);
    struct Case {
        float v;
        Vector3 scale;
    };
    for (const Case& c :
         std::vector<Case>{{0.5f, {1, 1, 1}}, {1, {2, 1, 1}}, {0.25f, {0.5f, 1, 1}}, {0, {0, 1, 1}}}) {
        SCOPED_TRACE(c.v);
        bar->SetValue(c.v);
        EXPECT_EQ(FillScale(), c.scale);
        EXPECT_FLOAT_EQ(bar->value(), c.v);
        EXPECT_FLOAT_EQ(bar->x_scale, c.scale.x);
    }
    // A reused creature initialises again with a shrunk fill: the first full width stays.
    bar->SetValue(0.25f);
    bar->Init();
    EXPECT_FLOAT_EQ(bar->base_x_scale, 2);
    bar->SetValue(1);
    EXPECT_EQ(FillScale(), (Vector3{2, 1, 1}));
    EXPECT_EQ(fill->color, (Color{0, 1, 0, 1}));  // the value never tints the fill
}

TEST_F(HealthBarTest, AValueBeforeInitScalesNothing) {
    // Before Init no base width has been taken, so the call changes neither the scale nor the
    // stored value, which still reads 0.
    bar->SetValue(0.5f);
    EXPECT_EQ(FillScale(), (Vector3{2, 3, 1}));
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(HealthBarTest, FadesInOverAnimTimeAndOutAfterHideBothSprites) {
    bar->Init();
    back->color = Color{1, 1, 1, 0};
    fill->color = Color{1, 1, 1, 0};
    bar->Show();
    EXPECT_EQ(back->color.a, 0);  // nothing on the frame of the call
    std::vector<float> seen;
    for (int i = 0; i < 4; ++i) {
        Frames(1);
        seen.push_back(back->color.a);
        EXPECT_EQ(fill->color, back->color);
    }
    EXPECT_EQ(seen, (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
    Frames(3);
    EXPECT_EQ(back->color, Color::White());
    bar->Hide();
    EXPECT_EQ(back->color.a, 1);
    seen.clear();
    for (int i = 0; i < 6; ++i) {
        Frames(1);
        seen.push_back(back->color.a);
    }
    EXPECT_EQ(seen, (std::vector<float>{0.75f, 0.5f, 0.25f, 0, 0, 0}));
    EXPECT_TRUE(bar->gameObject()->activeSelf());  // invisible, still in the scene
}

TEST_F(HealthBarTest, HideDuringShowLetsBothWriteUntilEachEnds) {
    bar->Init();
    bar->Show();
    Frames(2);
    // The fade-out counts down from 1, not from the 0.5 reached so far. Frame 3 therefore gets
    // 0.75 from both fades, and by frame 5 the fade-in has ended and the fade-out alone writes
    // 0.25.
    bar->Hide();
    std::vector<float> seen;
    for (int i = 0; i < 5; ++i) {
        Frames(1);
        seen.push_back(fill->color.a);
    }
    // Frame 4: the fade-in writes its 1, then the fade-out (started later) writes its 0.5.
    EXPECT_EQ(seen, (std::vector<float>{0.75f, 0.5f, 0.25f, 0, 0}));
}

TEST_F(HealthBarTest, ThePlainIndicatorFadesItsBackgroundOnly) {
    GameObject* obj = w.CreateObject("Plain");
    auto* sprite = obj->AddComponent<SpriteRenderer>();
    auto* plain = obj->AddComponent<SimpleIndicator>();
    plain->sr_back = sprite;
    plain->anim_time = 0.25f;
    plain->Init();
    EXPECT_TRUE(plain->inited);
    plain->Hide();
    // One frame is half of the 0.25 s fade: 1 - 0.125 / 0.25 = 0.5.
    Frames(1);
    EXPECT_FLOAT_EQ(sprite->color.a, 0.5f);
    EXPECT_EQ(fill->color.a, 1);
}

TEST_F(HealthBarTest, APausedLevelHoldsTheFade) {
    bar->Init();
    bar->Show();
    Frames(1);
    Time::timeScale = 0;
    // Ten frames would finish the fade if they counted; with the time scale at 0 they add nothing,
    // so the alpha goes on from 0.25 afterwards.
    Frames(10);
    EXPECT_FLOAT_EQ(back->color.a, 0.25f);
    Time::timeScale = 1;
    Frames(1);
    EXPECT_FLOAT_EQ(back->color.a, 0.5f);
}

TEST_F(HealthBarTest, TurnsAboutTheVerticalOnlyTowardTheCamera) {
    Camera* cam = MakeCamera({0, 0, 0});
    bar->transform()->SetPosition({3, 1, -2});
    struct Case {
        Vector3 camAt;
    };
    // Level, above, and nearly straight above (a camera looking down steeply).
    for (const Case& c :
         std::vector<Case>{{{3, 1, 10}}, {{-7, 40, -2}}, {{3.01f, 200, -1.99f}}, {{0, -5, 0}}}) {
        cam->transform()->SetPosition(c.camAt);
        Frames(1);
        Vector3 fwd = bar->transform()->forward();
        Vector3 to = c.camAt - bar->transform()->position();
        // Just x and z are compared, so the camera's height drops out. For the third position the
        // offset is (0.01, 199, 0.01), and the bar must turn toward that tiny horizontal part
        // without pitching up.
        float len = std::sqrt(to.x * to.x + to.z * to.z);
        EXPECT_NEAR(fwd.y, 0, 1e-5f);
        EXPECT_NEAR(bar->transform()->up().y, 1, 1e-5f);
        EXPECT_NEAR(fwd.x * to.x / len + fwd.z * to.z / len, 1, 1e-4f);
    }
}

}  // namespace
}  // namespace bf
