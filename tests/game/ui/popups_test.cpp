/*
 * Checks the messages and warnings shown during play: a line of text that fades, pooled popups
 * that rise in the world, the damage flash, the low warning of a stat bar and a scaler driven by
 * distance. The fixtures share HudFixture's world and its 0.125 s frames, so times are written as
 * frame counts, 8 to the second. Pooled popups follow a cycle: the pool is set up from a template,
 * a copy is taken, Show starts it, and it goes back once its lifetime is over.
 */
#include "game/ui/popups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/creatures/object_pool.h"
#include "tests/game/support/trace_capture.h"
#include "tests/game/ui/hud_fixture.h"

namespace bf {
namespace {

// ---- PopupInfo ---------------------------------------------------------------------------------

class PopupInfoTest : public test::HudFixture {
protected:
    void SetUp() override {
        HudFixture::SetUp();
        GameObject* obj = w.CreateObject("Info");
        GameObject* labelObj = w.CreateObject("Label", obj->transform());
        labelObj->AddComponent<RectTransform>();
        label = labelObj->AddComponent<Text>();
        label->color = Color{1, 0, 0, 0.5f};  // the scene's tint is overridden by the showing
        info = obj->AddComponent<PopupInfo>();
        info->label = label;
        info->show_time = 2;
        info->flash_time = 1;
        obj->SetActive(false);
    }
    float Alpha() const { return label->color.a; }
    bool Shown() const { return info->gameObject()->activeSelf(); }

    PopupInfo* info = nullptr;
    Text* label = nullptr;
};

TEST_F(PopupInfoTest, OpaqueForShowTimePlusTheFlashTailThenFadesAndHides) {
    test::TraceCapture trace;
    info->Show("Level UP!");
    EXPECT_TRUE(Shown());
    EXPECT_EQ(label->text(), "Level UP!");
    EXPECT_EQ(label->color, Color::White());
    std::vector<Json> texts = trace.Events("text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].at("path"), "Info/Label");
    EXPECT_EQ(texts[0].at("text"), "Level UP!");

    // Three seconds (24 frames) drawn opaque: 2 s standing, then the alpha counts down from 2.
    for (int f = 1; f <= 24; ++f) {
        Frames(1);
        // The alpha may stand above 1 here, since the countdown starts at 2 and reaches 1 at 3 s;
        // hence a check for at least 1.
        ASSERT_GE(Alpha(), 1.0f - 1e-5f) << "frame " << f;
        ASSERT_TRUE(Shown());
    }
    Frames(4);  // 3.5 s
    EXPECT_NEAR(Alpha(), 0.5f, kDt + 1e-4f);
    EXPECT_LT(Alpha(), 1.0f);
    Frames(6);  // 4.25 s: the countdown reached 0
    EXPECT_FALSE(Shown());
    EXPECT_LE(Alpha(), 0.0f + 1e-5f);
}

TEST_F(PopupInfoTest, ASecondShowWhileFadingIsOpaqueAtOnceAndStartsOver) {
    info->Show("first");
    Frames(28);  // 3.5 s, half faded
    ASSERT_LT(Alpha(), 1.0f);
    info->Show("second");
    EXPECT_EQ(label->text(), "second");
    EXPECT_EQ(Alpha(), 1.0f);
    // Had the old countdown gone on, it would have ended half a second after the second Show.
    // Instead 24 frames stay opaque, and 10 more bring the total to 4.25 s, past the 4 s a showing
    // lasts.
    Frames(24);  // the full three opaque seconds again
    EXPECT_TRUE(Shown());
    EXPECT_GE(Alpha(), 1.0f - 1e-5f);
    Frames(10);
    EXPECT_FALSE(Shown());
}

TEST_F(PopupInfoTest, APausedLevelFreezesTheFade) {
    info->Show("paused");
    Frames(28);
    const float before = Alpha();
    Time::timeScale = 0;
    // These 40 frames would be 5 s of running time, far more than the half second left, so the
    // text survives because the pause stops the countdown.
    Frames(40);
    EXPECT_EQ(Alpha(), before);
    EXPECT_TRUE(Shown());
    Time::timeScale = 1;
    Frames(2);
    EXPECT_NEAR(Alpha(), before - 2 * kDt, 1e-4f);
    Frames(6);
    EXPECT_FALSE(Shown());
}

// ---- InGamePopup -------------------------------------------------------------------------------

class InGamePopupTest : public test::HudFixture {
protected:
    void SetUp() override {
        HudFixture::SetUp();
        GameObject* root = w.CreateObject("Pool");
        pool = root->AddComponent<MonoPull>();
        GameObject* group = w.CreateObject("Popup", root->transform());
        GameObject* tmpl = w.CreateObject("PopupTemplate", group->transform());
        auto* mesh = tmpl->AddComponent<TextMesh>();
        auto* popup = tmpl->AddComponent<InGamePopup>();
        popup->text = mesh;
        popup->TTL = 1.5f;
        popup->speed = 2;
        // The template is filled in and switched off before Init, because the copies handed out
        // later carry its TTL and speed. Pop is given the name of the group object, not that of
        // the template under it.
        tmpl->SetActive(false);
        pool->Init();
    }
    InGamePopup* Take() {
        GameObject* obj = MonoPull::Instance->Pop("Popup");
        return obj ? obj->GetComponent<InGamePopup>() : nullptr;
    }
    MonoPull* pool = nullptr;
};

TEST_F(InGamePopupTest, RisesOpaqueThenFadesOverTheLastSecondAndGoesBackToThePool) {
    InGamePopup* p = Take();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->text.get(), nullptr);
    // The copy must write to its own mesh, so its text reference has to point into the copy and
    // not back at the template.
    ASSERT_NE(p->text.get()->gameObject(),
              MonoPull::Instance->transform()->Find("Popup/PopupTemplate")->gameObject());
    // The alpha of 0.3 is kept in the color field but not drawn: the text is opaque until its last
    // second, whatever alpha it was given.
    const Color red{1, 0, 0, 0.3f};
    p->Show({1, 2, 3}, red, "-5", 3);
    EXPECT_EQ(p->text->text, "-5");
    EXPECT_EQ(p->text->sortingOrder, 10);
    EXPECT_EQ(p->color, red);
    EXPECT_FLOAT_EQ(p->special_ttl, 3);
    EXPECT_TRUE(p->gameObject()->activeSelf());

    // The first step runs inside Show and counts the frame time of that moment.
    const float t0 = Time::deltaTime;
    for (int f = 1; f <= 16; ++f) {  // t up to 2: opaque
        Frames(1);
        const float t = t0 + static_cast<float>(f) * kDt;
        // If the step inside Show counted some time, the sixteenth frame lies past t = 2, where
        // fading has begun, so the opaque checks stop.
        if (t > 2 + 1e-4f) break;
        ASSERT_EQ(p->text->color, (Color{1, 0, 0, 1})) << "frame " << f;
        ASSERT_NEAR(p->transform()->position().y, 2 + 2 * t, 1e-4f);
        ASSERT_FLOAT_EQ(p->transform()->position().x, 1);
    }
    Frames(4);  // t = 2.5
    // Twenty frames plus t0 have passed, and in the last second the alpha equals the lifetime
    // left: 3 - (2.5 + t0) = 0.5 - t0.
    EXPECT_NEAR(p->text->color.a, 0.5f - t0, 1e-4f);
    EXPECT_FLOAT_EQ(p->text->color.r, 1);
    Frames(5);  // t = 3.125: the step past the lifetime gives it back
    EXPECT_FALSE(p->gameObject()->activeSelf());
    EXPECT_EQ(Take(), p);  // handed out again, the same copy
}

TEST_F(InGamePopupTest, TheLifetimeOfAShowing) {
    struct Case {
        float ttl;
        float expectedTtl;
        bool activeAfterShow;
    };
    // A ttl of 0 selects the component's own 1.5 s. With -1 the first step, taken inside Show, is
    // already past the lifetime, so the popup is inactive when Show returns.
    for (const Case& c : std::vector<Case>{{0, 1.5f, true}, {3, 3, true}, {-1, -1, false}}) {
        SCOPED_TRACE("ttl " + std::to_string(c.ttl));
        InGamePopup* p = Take();
        ASSERT_NE(p, nullptr);
        p->Show({0, 0, 0}, Color::White(), "+10", c.ttl);
        EXPECT_FLOAT_EQ(p->special_ttl, c.expectedTtl);
        EXPECT_EQ(p->gameObject()->activeSelf(), c.activeAfterShow);
        // One frame more than the lifetime needs: 1.5 s gives 12 + 1, 3 s gives 24 + 1, and the
        // negative lifetime is raised to 0 and gives 1.
        Frames(static_cast<int>(std::ceil(std::max(c.expectedTtl, 0.0f) / kDt)) + 1);
        EXPECT_FALSE(p->gameObject()->activeSelf());
    }
}

TEST_F(InGamePopupTest, KeepsFacingAwayFromTheCameraUprightWhileItCirclesAndPausesWithTheLevel) {
    Camera* cam = MakeCamera({0, 30, -10});
    InGamePopup* p = Take();
    p->Show({0, 0, 0}, Color::White(), "+1", 10);
    for (int i = 0; i < 16; ++i) {
        const float angle = static_cast<float>(i) * 0.4f;
        cam->transform()->SetPosition({10 * std::sin(angle), 30, 10 * std::cos(angle)});
        Frames(1);
        Vector3 fwd = p->transform()->forward();
        Vector3 to = cam->transform()->position() - p->transform()->position();
        float len = std::sqrt(to.x * to.x + to.z * to.z);
        EXPECT_NEAR(fwd.y, 0, 1e-5f);
        EXPECT_NEAR(p->transform()->up().y, 1, 1e-5f);
        // The half turn: the forward axis points away from the camera, the face toward it.
        EXPECT_NEAR(fwd.x * to.x / len + fwd.z * to.z / len, -1, 1e-4f);
    }
    Time::timeScale = 0;
    const Vector3 at = p->transform()->position();
    const float alpha = p->text->color.a;
    Frames(20);
    EXPECT_EQ(p->transform()->position(), at);
    EXPECT_EQ(p->text->color.a, alpha);
    Time::timeScale = 1;
    Frames(1);
    EXPECT_NEAR(p->transform()->position().y, at.y + p->speed * kDt, 1e-4f);
}

TEST_F(InGamePopupTest, WithoutAPoolItHidesItself) {
    InGamePopup* p = Take();
    // Cleared after Take, which needs the pool itself. The popup then has no pool to return to,
    // and three frames (0.375 s) outlast its 0.25 s.
    MonoPull::Instance = nullptr;
    p->Show({0, 0, 0}, Color::White(), "x", 0.25f);
    Frames(3);
    EXPECT_FALSE(p->gameObject()->activeSelf());
}

// ---- DamagePopup -------------------------------------------------------------------------------

class DamagePopupTest : public test::HudFixture {};

TEST_F(DamagePopupTest, TheFlashPlaysAndItsLastFrameHidesTheOverlay) {
    GameObject* overlay = w.CreateObject("Overlay");
    overlay->AddComponent<RectTransform>();
    auto* image = overlay->AddComponent<Image>();
    auto* anim = overlay->AddComponent<Animator>();
    ASSERT_TRUE(anim->SetController("damage_flash"));
    auto* flash = overlay->AddComponent<DamagePopup>();
    flash->anim = anim;
    overlay->SetActive(false);

    // Two rounds show that the flash can play again after its last frame has hidden the overlay.
    // In each, the overlay is still up after 3 frames (0.375 s) and gone after 5 (0.625 s).
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        flash->Show();
        EXPECT_TRUE(overlay->activeSelf());
        Frames(1);
        EXPECT_TRUE(anim->IsInState("Flash"));
        EXPECT_GT(image->color.a, 0.0f);
        EXPECT_LT(image->color.a, 1.0f);
        Frames(2);
        EXPECT_TRUE(overlay->activeSelf());
        Frames(2);  // past the half second of the flash
        EXPECT_FALSE(overlay->activeSelf());
    }
    // A hit while the flash plays names the state already playing: the controller keeps it going.
    flash->Show();
    Frames(2);
    flash->Show();
    // Five frames since the first Show make 0.625 s, past the flash. Had the second Show restarted
    // it, just 0.375 s would have run and the overlay would still be up.
    Frames(3);
    EXPECT_FALSE(overlay->activeSelf());
}

// The player's stat bars warn through their controller's "LOW" parameter, on the bar's frame and
// its icon, so that the warning shows on an empty bar too: the frame glows red and the icon swells.
TEST_F(DamagePopupTest, TheStatBarWarnsOnItsFrameAndIconWhileLowAndIsSteadyOtherwise) {
    GameObject* bar = w.CreateObject("Bar");
    bar->AddComponent<RectTransform>();
    auto* frame = bar->AddComponent<Image>();
    GameObject* icon = w.CreateObject("Icon", bar->transform());
    icon->AddComponent<RectTransform>();
    auto* anim = bar->AddComponent<Animator>();
    ASSERT_TRUE(anim->SetController("stat_bar"));
    struct Range {
        // Lows start high and highs start low, so the first sampled frame can pull both in.
        float redLo = 1, redHi = 0, scaleLo = 9, scaleHi = 0;
    };
    auto watch = [&](int frames) {
        Range r;
        for (int i = 0; i < frames; ++i) {
            Frames(1);
            r.redLo = std::min(r.redLo, frame->color.r);
            r.redHi = std::max(r.redHi, frame->color.r);
            r.scaleLo = std::min(r.scaleLo, icon->transform()->localScale.x);
            r.scaleHi = std::max(r.scaleHi, icon->transform()->localScale.x);
        }
        return r;
    };
    Range steady = watch(8);
    EXPECT_EQ(steady.redHi, 0.0f);
    EXPECT_FLOAT_EQ(frame->color.a, 0.45f);
    EXPECT_EQ(steady.scaleLo, 1.0f);
    EXPECT_EQ(steady.scaleHi, 1.0f);
    anim->SetBool("LOW", true);
    // Forty frames are 5 s. A blink is 4.8 frames long, so the samples fall on shifting phases and
    // come near both its dark and its bright end.
    Range low = watch(40);  // longer than one 0.6 s blink
    EXPECT_TRUE(anim->IsInState("Low"));
    EXPECT_LT(low.redLo, 0.2f);
    EXPECT_GT(low.redHi, 0.8f);
    EXPECT_GT(low.scaleHi, 1.2f);
    anim->SetBool("LOW", false);
    Frames(2);
    EXPECT_TRUE(anim->IsInState("Normal"));
    EXPECT_EQ(frame->color.r, 0.0f);
    EXPECT_EQ(icon->transform()->localScale.x, 1.0f);
}

// ---- PopupScaler -------------------------------------------------------------------------------

class PopupScalerTest : public test::HudFixture {};

TEST_F(PopupScalerTest, ScaleGrowsWithTheSquaredDistance) {
    GameObject* target = w.CreateObject("Target");
    target->transform()->SetPosition({5, 5, 5});
    auto* scaler = w.CreateObject("Scaled")->AddComponent<PopupScaler>();
    scaler->target = target->transform();
    scaler->one = {1, 2, 0.5f};
    struct Case {
        Vector3 offset;
        float factor;
    };
    // The expected factor is 1 plus the squared distance over 2500, held at 5. An offset of 50
    // gives 1 + 1 = 2; three components of this size have squares adding up to 5000 and give 1 + 2
    // = 3; 100 gives 1 + 4 = 5, and 300 stays there.
    const float d5000 = std::sqrt(5000.0f / 3.0f);
    for (const Case& c : std::vector<Case>{{{0, 0, 0}, 1},
                                           {{50, 0, 0}, 2},
                                           {{d5000, d5000, -d5000}, 3},
                                           {{0, -100, 0}, 5},
                                           {{0, 0, 300}, 5}}) {
        scaler->transform()->SetPosition(target->transform()->position() + c.offset);
        Frames(1);
        Vector3 s = scaler->transform()->localScale;
        EXPECT_NEAR(s.x, c.factor, 1e-3f);
        EXPECT_NEAR(s.y, 2 * c.factor, 2e-3f);
        EXPECT_NEAR(s.z, 0.5f * c.factor, 1e-3f);
    }
    // With a range of 0 there is nothing to measure the distance against; the scale must then take
    // the full factor, 5 * (1, 2, 0.5).
    scaler->max_range_sqr = 0;
    Frames(1);
    EXPECT_EQ(scaler->transform()->localScale, (Vector3{5, 10, 2.5f}));
    // Without a target the scaler leaves the scale alone, so the values set by hand survive the
    // frame.
    scaler->target = nullptr;
    scaler->transform()->localScale = {7, 7, 7};
    Frames(1);
    EXPECT_EQ(scaler->transform()->localScale, (Vector3{7, 7, 7}));
}

}  // namespace
}  // namespace bf
