// The share and privacy buttons: the account table, the three links as they are joined, and the
// buttons they are wired to.
#include "game/monetisation/social_buttons.h"

#include <gtest/gtest.h>

#include "platform/core/project.h"
#include "platform/core/world.h"
#include "platform/ui/ui.h"
#include "tests/game/support/game_world.h"
#include "tests/game/support/trace_capture.h"

namespace bf {
namespace {

using Wendrel::Utilites::KoSocialButtons;

// The whole line the component logs. UnknownAccountLines compares for equality, so a change of
// wording on one side alone makes its count 0.
constexpr const char* kUnknown = "Wendrel.Utilites.KoSocialButtons: Unknown account";

// Builds the component under a chosen package id and reads back what a press opens. UsePackage has
// to run before Build, because Build runs the component's first frame and the tests expect the
// bundle and the unknown-account line to be settled by then.
class SocialButtonsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::StartGameWorld(world);
        // Project settings are shared by the whole process, so the ones found here are kept.
        // UsePackage starts from this copy each time, and TearDown puts it back for the next test.
        saved = Project::Get();
    }
    void TearDown() override {
        Project::Set(saved);
        ResetProcessState();
        ResetGameState();
        World::SetCurrent(nullptr);
    }
    // Sets the package id and five privacy hosts. The hosts go with the accounts by position: an
    // id of the third account, such as com.quillstone.deep.sea.dolphin, gets three.test.
    void UsePackage(const std::string& id) {
        ProjectSettings p = saved;
        p.packageId = id;
        p.raw["promotion"] = {
            {"privacyHosts", {"one.test", "two.test", "three.test", "four.test", "five.test"}}};
        Project::Set(p);
    }
    Button* MakeButton(const char* name) {
        if (!canvas) {
            canvas = world.CreateObject("Menu");
            canvas->AddComponent<RectTransform>();
            canvas->AddComponent<Canvas>();
        }
        // The button is a child of the canvas from here on, so childCount below already counts it:
        // the three made by Build stand at x = 200, 400 and 600.
        GameObject* b = world.CreateObject(name, canvas->transform());
        // Side by side, so that no button covers another.
        b->AddComponent<RectTransform>()->anchoredPosition = {static_cast<float>(canvas->transform()->childCount()) * 200, 0};
        b->AddComponent<Image>();
        return b->AddComponent<Button>();
    }
    KoSocialButtons* Build(const std::string& title, const std::string& description) {
        GameObject* obj = world.CreateObject("Social");
        // Kept inactive until the texts and buttons are set, so that the component wakes with them
        // in place; the frame afterwards lets its start-up code run.
        obj->SetActive(false);
        auto* s = obj->AddComponent<KoSocialButtons>();
        s->title = title;
        s->description = description;
        s->privacyButton = MakeButton("Privacy");
        s->facebookButton = MakeButton("Facebook");
        s->vkButton = MakeButton("VK");
        obj->SetActive(true);
        world.Frame(1.0 / 60);
        return s;
    }
    // Presses the button through the UI and returns the address from the trace. The result is
    // empty when nothing was opened and also when more than one address was, so a double opening
    // fails a comparison with a link.
    std::string OpenedBy(Button* button) {
        trace.Clear();
        std::string why;
        EXPECT_TRUE(UI::PressButton(*button->gameObject(), &why)) << why;
        auto opened = trace.Events("open");
        return opened.size() == 1 ? opened[0]["url"].get<std::string>() : "";
    }
    int UnknownAccountLines() const {
        int n = 0;
        for (const std::string& e : trace.Errors())
            n += e == kUnknown;
        return n;
    }

    World world;
    GameObject* canvas = nullptr;
    test::TraceCapture trace;
    ProjectSettings saved;
};

struct AccountCase {
    const char* name;
    const char* id;
    const char* privacy;
};

class PrivacyPage : public SocialButtonsTest, public ::testing::WithParamInterface<AccountCase> {};

// The match is a plain prefix with no dot needed after it: com.quillstonegames falls to the same
// account as com.quillstone.deep.sea.dolphin.
TEST_P(PrivacyPage, IsTheFirstAccountWhosePrefixTheIdStartsWith) {
    UsePackage(GetParam().id);
    KoSocialButtons* s = Build("", "");
    EXPECT_EQ(s->bundle, GetParam().id);
    EXPECT_EQ(s->GetPrivacyURL(), GetParam().privacy);
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, PrivacyPage,
    ::testing::Values(AccountCase{"Account1", "com.tarnwick.reef", "http://one.test/privacy/"},
                      AccountCase{"Account3WithFurtherParts", "com.quillstone.deep.sea.dolphin",
                                  "http://three.test/privacy/"},
                      AccountCase{"Account3PrefixRunsOn", "com.quillstonegames",
                                  "http://three.test/privacy/"},
                      AccountCase{"Account5", "com.embertide.x", "http://five.test/privacy/"}),
    [](const ::testing::TestParamInfo<AccountCase>& tc) { return tc.param.name; });

TEST_F(SocialButtonsTest, NoAccountLogsOnceAtStartAndStillWiresTheShareButtons) {
    UsePackage("org.brinefall.sea");
    KoSocialButtons* s = Build("Sea", "");
    EXPECT_EQ(UnknownAccountLines(), 1);
    // A second frame shows that the line comes from start-up and is not repeated each frame.
    world.Frame(1.0 / 60);
    EXPECT_EQ(UnknownAccountLines(), 1);
    EXPECT_EQ(
        OpenedBy(s->facebookButton.get()),
        "http://m.facebook.com/sharer.php?u=https://play.google.com/store/apps/details?id=org.brinefall.sea");
    // With an empty description the link ends after the title, with no bare &description= left
    // over.
    EXPECT_EQ(OpenedBy(s->vkButton.get()),
              "http://vk.com/share.php?url=https://play.google.com/store/apps/"
              "details?id=org.brinefall.sea&title=Sea");
    // The privacy button has only the empty address, which is not opened.
    EXPECT_EQ(OpenedBy(s->privacyButton.get()), "");
}

TEST_F(SocialButtonsTest, CapitalsDoNotMatchAnAccount) {
    UsePackage("com.Tarnwick.reef");
    Build("", "");
    EXPECT_EQ(UnknownAccountLines(), 1);
}

TEST_F(SocialButtonsTest, EachButtonOpensItsOwnLink) {
    UsePackage("com.mistvale.whales");
    KoSocialButtons* s = Build("Whale song", "Swim with us");
    EXPECT_EQ(OpenedBy(s->privacyButton.get()), "http://four.test/privacy/");
    EXPECT_EQ(OpenedBy(s->facebookButton.get()), s->GetFacebookURL());
    EXPECT_EQ(OpenedBy(s->vkButton.get()), s->GetVkURL());
}

TEST_F(SocialButtonsTest, VkLinkWithAnEmptyTitleHasADescriptionAndNoTitle) {
    UsePackage("com.mistvale.whales");
    KoSocialButtons* s = Build("", "Swim with us");
    const std::string vk = s->GetVkURL();
    EXPECT_EQ(vk,
              "http://vk.com/share.php?url=https://play.google.com/store/apps/details?id=com.mistvale.whales"
              "&description=Swim with us");
    EXPECT_EQ(vk.find("&title="), std::string::npos);
}

TEST_F(SocialButtonsTest, VkLinkJoinsTitleAndDescriptionUnencoded) {
    UsePackage("com.mistvale.whales");
    KoSocialButtons* s = Build("Whale & song", "100% sea");
    EXPECT_EQ(s->GetVkURL(),
              "http://vk.com/share.php?url=https://play.google.com/store/apps/details?id=com.mistvale.whales"
              "&title=Whale & song&description=100% sea");
}

TEST_F(SocialButtonsTest, FacebookLinkHoldsTheStoreLinkOnceRightAfterU) {
    UsePackage("com.fernhollow.gulls");
    KoSocialButtons* s = Build("", "");
    const std::string fb = s->GetFacebookURL();
    const std::string store =
        std::string(KoSocialButtons::ANDROID_URL_CONSTANT_PART) + "com.fernhollow.gulls";
    // The store link has a question mark of its own before id=, so the search is for the full ?u=;
    // the 3 added below is its length.
    const size_t at = fb.find("?u=");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(fb.substr(at + 3), store);
    // First and last occurrence are at the same place, so the store link appears exactly once.
    EXPECT_EQ(fb.find(store), fb.rfind(store));
    EXPECT_EQ(fb.substr(0, at), "http://m.facebook.com/sharer.php");
}

}  // namespace
}  // namespace bf
