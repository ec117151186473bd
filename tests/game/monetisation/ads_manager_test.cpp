/*
 * Runs the ads manager in a simulated world and checks what it tells the ad SDK and its listeners.
 * A test typically describes a scene as JSON, has it loaded from disk, steps time by frames or
 * seconds, then reads the recorded trace, the event counts and the fake-ad panel. Environment
 * variables make loads fail, so they are set before the manager exists. The manager's instance and
 * events are static and outlive a scene, so the fixture resets them before and after a test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game/monetisation/ads_manager.h"
#include "game/register_game.h"
#include "platform/core/assets.h"
#include "platform/core/registry.h"
#include "platform/ui/ui.h"
#include "tests/platform/ads/ad_test_support.h"
#include "tests/support/test_support.h"

namespace bf {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

// UnitLines filters the trace by these ids, and AdsFlowTest chooses the format for IsReady by
// comparing with kInter, so the two must stay different.
constexpr const char* kInter = "inter-unit";
constexpr const char* kRew = "rew-unit";

// Scenes are written as files, so that loading one really unloads the one before.
class AdsManagerTest : public test::AdFixture {
protected:
    void SetUp() override {
        AdFixture::SetUp();
        RegisterUiTypes();
        RegisterGameTypes();
        // Done before the listeners below are added, so that a test starts with neither a manager
        // nor subscriptions from the one before.
        KoAdsManager::ResetStatics();
        dir_ = test::FreshDir("ads-manager");
        fs::create_directories(dir_ / "scenes");
        savedRoots_ = Assets::Roots();
        auto roots = savedRoots_;
        // The test's own directory goes in front, but the existing roots stay:
        // TestSceneButtonsDriveTheManager loads ads_test, a scene that is not written here.
        roots.insert(roots.begin(), dir_);
        Assets::SetRoots(roots);
        // One lambda serves the three events and counts under the event's address. It captures the
        // fixture, so these subscriptions must not outlive it.
        for (auto* e : {&KoAdsManager::InterstitialCompleted, &KoAdsManager::IncentivizedComplited,
                        &KoAdsManager::IncentivizedIncomplited})
            e->Add([this, e] { ++raised[e]; });
    }
    void TearDown() override {
        // Runs while the fixture is still alive, because the listeners added in SetUp hold a
        // pointer to it.
        KoAdsManager::ResetStatics();
        Assets::SetRoots(savedRoots_);
        AdFixture::TearDown();
    }

    static Json EventSystemObject() {
        // The innermost pairs become an object and the braces around it an array, so components is
        // a list holding one object, not an object itself.
        return {{"name", "EventSystem"}, {"components", {{{"type", "EventSystem"}}}}};
    }
    // A manager with its fake-ad panel, as the scenes carry it.
    static Json ManagerObject(Json fields, const std::string& name = "Ads") {
        Json manager = {{"type", "KoAdsManager"},
                        {"interstitialId", kInter},
                        {"rewardedId", kRew},
                        {"bannerId", "banner-unit"}};
        // Copied last, so a test's fields win over the defaults above. Passing a bannerId, for
        // example, replaces "banner-unit", while fields not passed keep their default.
        for (auto& [k, v] : fields.items())
            manager[k] = v;
        // Anchors at 0 and 1 with no size delta stretch a rect over its whole parent, so one value
        // can serve the canvas, the text and the button.
        Json rect = {
            {"type", "RectTransform"}, {"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}};
        Json text = {{"name", "FakeMessageText"}, {"components", {rect, {{"type", "Text"}}}}};
        Json close = {{"name", "CloseButton"},
                      {"components", {rect, {{"type", "Image"}}, {{"type", "Button"}}}}};
        Json canvas = {
            {"name", "AdCanvas"}, {"components", {{{"type", "Canvas"}}, rect}}, {"children", {text, close}}};
        return {{"name", name}, {"components", {manager}}, {"children", {canvas}}};
    }
    KoAdsManager* LoadScene(const std::string& name, Json objects) {
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete on disk before the world reads it.
        std::ofstream(dir_ / "scenes" / (name + ".json")) << Json{{"objects", std::move(objects)}}.dump(2);
        EXPECT_TRUE(world.LoadSceneNow(name));
        // This is the static instance, not necessarily the manager of the scene just loaded: when
        // an earlier manager has survived, the earlier one is returned.
        return KoAdsManager::Instance.get();
    }
    KoAdsManager* LoadManager(Json fields) {
        return LoadScene("level", {EventSystemObject(), ManagerObject(fields)});
    }

    // Ad events of one unit, in order.
    std::vector<Json> UnitLines(const std::string& unit) const {
        // Lines are copied out, so a result stays valid while later frames add to the trace. A
        // line without a unit reads as "" and does not match a real id.
        std::vector<Json> out;
        for (auto& line : trace)
            if (line["ev"] == "ad" && line.value("unit", "") == unit) out.push_back(line);
        return out;
    }
    // Loads of one unit that the SDK started (not those it answered from a load in flight).
    std::vector<double> LoadTimes(const std::string& unit) const {
        std::vector<double> out;
        for (auto& line : UnitLines(unit))
            if (line["op"] == "load" && !line.contains("ignored")) out.push_back(line["t"].get<double>());
        return out;
    }
    bool Logged(const std::string& message) const {
        for (auto& line : trace)
            if (line["ev"] == "log" && line["msg"] == message) return true;
        return false;
    }

    // Keyed by the event's address. Reading a count that was never raised creates it as 0, so
    // tests can compare without checking for the key.
    std::map<const Event<>*, int> raised;

private:
    fs::path dir_;
    std::vector<fs::path> savedRoots_;
};

TEST_F(AdsManagerTest, SecondManagerDestroysItselfAndTheFirstStays) {
    KoAdsManager* first = LoadManager({{"isDebugAds", true}});
    ASSERT_NE(first, nullptr);
    Frames(1);
    // Creating a manager in debug mode already raises this event once, so the copy is checked
    // against the count so far, not against 0.
    const int closesBefore = raised[&KoAdsManager::InterstitialCompleted];

    LoadScene("other", {EventSystemObject(), ManagerObject({{"isDebugAds", true}}, "AdsCopy")});
    EXPECT_EQ(KoAdsManager::Instance.get(), first);
    // Lookups no longer see an object on its way out, so the copy is picked from the world's list.
    Ref<GameObject> copy;
    for (auto& o : world.objects())
        if (o->name == "AdsCopy") copy = o.get();
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->transform()->Find("AdCanvas")->gameObject()->activeInHierarchy());
    EXPECT_EQ(raised[&KoAdsManager::InterstitialCompleted], closesBefore)
        << "the copy stopped before its panel";
    // The copy is still in the world's list until this frame has run. The Ref then tests false,
    // where a plain pointer would dangle.
    Frames(1);
    EXPECT_FALSE(copy) << "the copy is gone after the frame";
    EXPECT_EQ(KoAdsManager::Instance.get(), first) << "the first manager survived the scene change";

    // Showing an advert proves that the first manager's panel came through the scene change with
    // it, not just the component.
    first->ShowInterstitial();
    EXPECT_TRUE(first->adCanvasGO->activeInHierarchy());
}

class AdsRetryTest : public AdsManagerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(AdsRetryTest, FailedLoadIsRetriedEveryThreeSecondsOfGameTime) {
    const std::string unit = GetParam();
    ScopedEnv fail("BRINEFALL_AD_FAIL_CODE", "-7");
    LoadManager({{"isUsedAdSdk", true}});
    // With 3.25 seconds from one load to the next, ten seconds hold loads at about 0, 3.25, 6.5
    // and 9.75. Three are enough for the two gaps that the loop needs at least.
    Seconds(10);
    auto loads = LoadTimes(unit);
    ASSERT_GE(loads.size(), 3u);
    for (size_t i = 1; i < loads.size(); ++i) {
        const double gap = loads[i] - loads[i - 1];  // the failure's latency, then the retry delay
        EXPECT_GE(gap, 0.25 + 3 - 1e-6);
        // Two frames of slack: the latency and the delay can each end up to a frame late, because
        // they are noticed on a frame boundary.
        EXPECT_LE(gap, 0.25 + 3 + 2.0 / 60);
    }

    // Paused right after a failure, the retry waits for game time.
    auto failures = [&] {
        int n = 0;
        for (auto& line : UnitLines(unit))
            n += line["op"] == "load_failed";
        return n;
    };
    // Steps to the very frame in which the next failure arrives, so the whole three-second delay
    // is still ahead when time stops. 400 frames are about 6.7 seconds, more than one 3.25-second
    // cycle, and the cap keeps a missing failure from looping forever.
    for (int f = failures(), i = 0; failures() == f && i < 400; ++i)
        Frames(1);
    Time::timeScale = 0;
    const size_t pausedLoads = LoadTimes(unit).size();
    Seconds(10);
    EXPECT_EQ(LoadTimes(unit).size(), pausedLoads);
    Time::timeScale = 1;
    // Long enough for the 3-second delay, too short for a second round at 3 + 3.25 seconds, so
    // exactly one more load is expected.
    Seconds(3.1);
    EXPECT_EQ(LoadTimes(unit).size(), pausedLoads + 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, AdsRetryTest, ::testing::Values(kInter, kRew));

struct ShowCase {
    const char* name;
    // Called by name through CallMethod, so one test body serves both formats. A name that is not
    // found fails the ASSERT_TRUE around the call.
    const char* method;
    const char* unit;
};

class AdsNotReadyTest : public AdsManagerTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(AdsNotReadyTest, ShowWithNothingLoadedGoesToTheSdkAndLoadsAtOnce) {
    const ShowCase& c = GetParam();
    ScopedEnv fill("BRINEFALL_AD_FILL_RATE", "0");
    KoAdsManager* m = LoadManager({{"isUsedAdSdk", true}});
    Seconds(1);  // the first load has failed; its retry is still 2 seconds away
    ASSERT_TRUE(CallMethod(m, c.method, {}));
    Frames(1);
    // Read from the end, because the first load and its failure come earlier. One frame is also
    // too short for the new load to be answered, so load is still the last line. The size check
    // above keeps the subtractions from wrapping round.
    auto lines = UnitLines(c.unit);
    ASSERT_GE(lines.size(), 3u);
    const Json& show = lines[lines.size() - 3];
    const Json& failed = lines[lines.size() - 2];
    const Json& load = lines.back();
    EXPECT_EQ(show["op"], "show");
    EXPECT_EQ(failed["op"], "display_failed");
    EXPECT_EQ(failed["code"], AdErrorCode::NotLoaded);
    EXPECT_EQ(load["op"], "load");
    EXPECT_FALSE(load.contains("ignored"));
    // The same frame shows that the failed display itself asked for the load. The pending retry
    // would have come about two seconds later.
    EXPECT_EQ(load["frame"], failed["frame"]);
}

INSTANTIATE_TEST_SUITE_P(Formats, AdsNotReadyTest,
                         ::testing::Values(ShowCase{"Interstitial", "ShowInterstitial", kInter},
                                           ShowCase{"Rewarded", "ShowRewarded", kRew}),
                         [](const auto& tc) { return std::string(tc.param.name); });

struct FlowCase {
    const char* name;
    const char* method;
    const char* unit;
    double openFor;  // real seconds before the user closes it; rewards need 1
    int interstitialCompleted, incentivizedComplited, incentivizedIncomplited;
    // Counts load lines including those marked ignored, unlike LoadTimes, so a request made while
    // another is in flight still adds one.
    size_t loadRequests;  // after the close
};

class AdsFlowTest : public AdsManagerTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(AdsFlowTest, ClosingAShownAdvertRaisesItsEventsAndLoadsTheNext) {
    const FlowCase& c = GetParam();
    KoAdsManager* m = LoadManager({{"isUsedAdSdk", true}});
    Seconds(1);
    EXPECT_TRUE(KoAdsManager::IsAvailableRewarded());
    // Drops whatever creation raised, so the numbers in the table come from the show and the close
    // alone.
    raised.clear();
    ASSERT_TRUE(CallMethod(m, c.method, {}));
    ASSERT_TRUE(AdSdk::houseAdvert().showing);
    EXPECT_EQ(AdSdk::houseAdvert().adUnitId, c.unit);
    Seconds(c.openFor);
    AdSdk::CloseHouseAdvert();
    // Taken after the close call and before the frames that deliver it to the manager, so the
    // first load of the scene is not counted again.
    const size_t before = UnitLines(c.unit).size();
    Frames(2);
    EXPECT_EQ(raised[&KoAdsManager::InterstitialCompleted], c.interstitialCompleted);
    EXPECT_EQ(raised[&KoAdsManager::IncentivizedComplited], c.incentivizedComplited);
    EXPECT_EQ(raised[&KoAdsManager::IncentivizedIncomplited], c.incentivizedIncomplited);
    auto lines = UnitLines(c.unit);
    size_t loads = 0;
    for (size_t i = before; i < lines.size(); ++i)
        loads += lines[i]["op"] == "load";
    EXPECT_EQ(loads, c.loadRequests);
    Seconds(0.5);
    EXPECT_TRUE(
        AdSdk::IsReady(std::string(c.unit) == kInter ? AdFormat::Interstitial : AdFormat::Rewarded, c.unit))
        << "the next advert is loaded";
}

// Both rewarded rows expect IncentivizedIncomplited once, even after 1.2 seconds of watching, so a
// listener cannot take that event as proof that no reward was given. The watched row expects both
// events and two load requests; the early close expects one of each.
INSTANTIATE_TEST_SUITE_P(
    Flows, AdsFlowTest,
    ::testing::Values(FlowCase{"Interstitial", "ShowInterstitial", kInter, 0.2, 1, 0, 0, 1},
                      FlowCase{"RewardedClosedEarly", "ShowRewarded", kRew, 0.2, 0, 0, 1, 1},
                      FlowCase{"RewardedWatched", "ShowRewarded", kRew, 1.2, 0, 1, 1, 2}),
    [](const auto& tc) { return std::string(tc.param.name); });

struct FakeCase {
    const char* method;
    const char* text;
};

class AdsDebugTest : public AdsManagerTest, public ::testing::WithParamInterface<FakeCase> {};

TEST_P(AdsDebugTest, FakeAdShowsTheMessageAndItsCloseButtonCompletesAnInterstitial) {
    // Both flags are on, to show that debug mode wins over the SDK when a show is asked for.
    KoAdsManager* m = LoadManager({{"isDebugAds", true}, {"isUsedAdSdk", true}});
    EXPECT_EQ(raised[&KoAdsManager::InterstitialCompleted], 1) << "creation closes the panel once";
    EXPECT_FALSE(m->adCanvasGO->activeSelf());
    Seconds(1);
    ASSERT_TRUE(CallMethod(m, GetParam().method, {}));
    EXPECT_TRUE(m->adCanvasGO->activeInHierarchy());
    EXPECT_EQ(world.FindByPath("Ads/AdCanvas/FakeMessageText", true)->GetComponent<Text>()->text(),
              GetParam().text);
    // A show with nothing loaded would still leave a show line, as AdsNotReadyTest checks, so an
    // empty list means the SDK was not asked at all.
    EXPECT_TRUE(AdLines("show").empty()) << "the SDK shows nothing in debug mode";
    Frames(1);
    std::string why;
    ASSERT_TRUE(UI::PressButton(*world.FindByPath("Ads/AdCanvas/CloseButton", true), &why)) << why;
    EXPECT_FALSE(m->adCanvasGO->activeSelf());
    // One from creation and one from the button. The close button raises this event after
    // ShowRewarded too, and the incentivised events stay silent in either case.
    EXPECT_EQ(raised[&KoAdsManager::InterstitialCompleted], 2);
    EXPECT_EQ(raised[&KoAdsManager::IncentivizedComplited], 0);
    EXPECT_EQ(raised[&KoAdsManager::IncentivizedIncomplited], 0);
}

INSTANTIATE_TEST_SUITE_P(Shows, AdsDebugTest,
                         ::testing::Values(FakeCase{"ShowInterstitial", "Interstitial"},
                                           FakeCase{"ShowRewarded", "Incentivized"}),
                         [](const auto& tc) { return std::string(tc.param.method); });

class AdsBannerTest : public AdsManagerTest, public ::testing::WithParamInterface<bool> {};

// Game time starts counting after the pause. The first request is due at 2 seconds; the second,
// made at 2.05, is due at 4.05 and the third, made at 3.05, at 5.05. The test ends at 5.10 with
// three placings, so a new request neither cancels nor restarts a waiting one.
TEST_P(AdsBannerTest, BannerComesTwoSecondsOfGameTimeAfterEachRequest) {
    const bool needed = GetParam();
    KoAdsManager* m = LoadManager({{"isNeedBanner", needed}, {"bannerType", "TopCentre"}});
    Time::timeScale = 0;
    m->ShowBanner();
    Seconds(5);
    EXPECT_TRUE(AdLines("banner_place").empty()) << "the delay waits while paused";
    Time::timeScale = 1;
    Seconds(2.05);
    m->ShowBanner();
    Seconds(1);
    m->ShowBanner();
    Seconds(2.05);
    const auto places = AdLines("banner_place");
    // Without isNeedBanner the same calls must leave no placing at all, and there is no banner for
    // the checks below.
    if (!needed) {
        EXPECT_TRUE(places.empty());
        return;
    }
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[2]["replaced"], true);
    EXPECT_EQ(places[0]["anchor"], "TopCentre");
    const AdBanner* banner = AdSdk::Banner("banner-unit");
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->background, Color(1, 1, 1, 1));
    EXPECT_TRUE(banner->visible);
    // The order matters to the player: with the white background set first, the banner is not
    // revealed in another colour.
    EXPECT_EQ(UnitLines("banner-unit")[1]["op"], "banner_colour") << "colour before reveal";
    EXPECT_EQ(UnitLines("banner-unit")[2]["op"], "banner_reveal");
    // Hiding removes the banner from the SDK, so the lookup gives null, not a banner with visible
    // off.
    m->HideBanner();
    EXPECT_EQ(AdSdk::Banner("banner-unit"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Need, AdsBannerTest, ::testing::Bool());

struct EventSystemCase {
    const char* name;
    // With 1 the manager is created before the EventSystem, which must still be found. The check
    // therefore has to take in objects that come later in the scene.
    int position;  // -1 before the manager, 1 after it, 0 none
};

class AdsEventSystemTest : public AdsManagerTest, public ::testing::WithParamInterface<EventSystemCase> {};

TEST_P(AdsEventSystemTest, MissingEventSystemIsLoggedAndCreationGoesOn) {
    const int where = GetParam().position;
    Json objects = Json::array();
    if (where < 0) objects.push_back(EventSystemObject());
    objects.push_back(ManagerObject({{"isDebugAds", true}}));
    if (where > 0) objects.push_back(EventSystemObject());
    KoAdsManager* m = LoadScene("level", objects);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Logged("It seems that the scene doesn't have EventSystem."), where == 0);
    EXPECT_TRUE(m->adCanvasGO);
    EXPECT_FALSE(m->adCanvasGO->activeSelf());
}

INSTANTIATE_TEST_SUITE_P(Positions, AdsEventSystemTest,
                         ::testing::Values(EventSystemCase{"Before", -1}, EventSystemCase{"After", 1},
                                           EventSystemCase{"None", 0}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(AdsManagerTest, WithoutTheSdkNothingLoadsButShowsStillReachIt) {
    KoAdsManager* m = LoadManager({{"isUsedAdSdk", false}});
    // Interstitials are reported as available although nothing is loaded, so this answer says
    // nothing about a ready advert. The rewarded check further down does report false.
    EXPECT_TRUE(KoAdsManager::IsAvailableInterstitial());
    EXPECT_TRUE(m->IsAvailableInterstitialAds());
    m->LoadInterstitialAdsTest();
    m->LoadRewardAdsTest();
    Seconds(2);
    EXPECT_TRUE(AdLines("init").empty());
    EXPECT_TRUE(AdLines("load").empty());
    EXPECT_FALSE(KoAdsManager::IsAvailableRewarded());
    m->ShowInterstitial();
    Frames(1);
    ASSERT_EQ(AdLines("display_failed").size(), 1u);
    // The code differs from the NotLoaded of AdsNotReadyTest, because without isUsedAdSdk the SDK
    // was never initialised.
    EXPECT_EQ(AdLines("display_failed")[0]["code"], AdErrorCode::NotInitialised);
    EXPECT_TRUE(AdLines("load").empty()) << "nobody listens, so nothing reloads";
}

TEST_F(AdsManagerTest, TestSceneButtonsDriveTheManager) {
    ASSERT_TRUE(world.LoadSceneNow("ads_test"));
    auto* label = world.FindByPath("TestPanel/IsAvailableRewardedText", true)->GetComponent<Text>();
    Frames(1);
    // After one frame the load has not been answered yet; a second later it has, and the label
    // follows without a press.
    EXPECT_EQ(label->text(), "IsAvailableRew = False");
    Seconds(1);
    EXPECT_EQ(label->text(), "IsAvailableRew = True");
    EXPECT_EQ(world.FindByPath("TestPanel/IsAvailableInterstitialText", true)->GetComponent<Text>()->text(),
              "");

    std::string why;
    ASSERT_TRUE(UI::PressButton(*world.Find("TestPanel/ShowReward"), &why)) << why;
    EXPECT_TRUE(AdSdk::houseAdvert().showing);
    EXPECT_EQ(AdSdk::houseAdvert().adUnitId, "ads-test-rewarded");
    ASSERT_TRUE(CallMethod(world.Find("KoAdsManager")->GetComponent<HouseAdvertScreen>(), "Close", {}));
    Frames(1);
    // Showing used up the advert and the next one is still loading, so the label falls back to
    // False for now.
    EXPECT_EQ(label->text(), "IsAvailableRew = False");

    ASSERT_TRUE(UI::PressButton(*world.Find("TestPanel/ShowBanner"), &why)) << why;
    ASSERT_TRUE(UI::PressButton(*world.Find("TestPanel/LoadInter"), &why)) << why;
    // Covers two waits at once: the banner's two-second delay and the reload of the rewarded
    // advert.
    Seconds(2.05);
    EXPECT_NE(AdSdk::Banner("ads-test-banner"), nullptr);
    EXPECT_EQ(label->text(), "IsAvailableRew = True");
    EXPECT_EQ(UnitLines("ads-test-interstitial").back()["op"], "loaded") << "a test load of a loaded advert";
}

}  // namespace
}  // namespace bf
