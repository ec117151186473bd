/*
 * Tests the simulated advert SDK, which is driven through static calls to load, show, click and
 * close. A call does not run its callbacks itself; they arrive in a later frame, a load's after
 * the latency, so the tests run frames between a call and its check. Settings, environment
 * variables and the publisher key are put in place before StartSdk, and handlers are added before
 * the frames that deliver their events. Results are read from the handlers, the trace and
 * houseAdvert.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "tests/platform/ads/ad_test_support.h"

namespace bf {
namespace {

using test::AdFixture;
using test::ScopedEnv;

using AdSdkTest = AdFixture;

// 86 characters of every allowed kind; the marker makes leaks easy to find.
const std::string kGoodKey = "SECRETMARK" + std::string(36, 'a') + "-_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZab";
const std::string kOther = "Zq9" + std::string(83, 'x');

struct KeyCase {
    const char* name;
    std::optional<std::string> env;
    // Without a value sdkKey is left out of the settings, while an empty text puts it in; both
    // count as no key.
    std::optional<std::string> setting;
    bool accepted;
    const char* logged;  // what the log must name, nullptr when nothing is logged
};

// Names only: a failure report must not print a key either.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class AdKeyTest : public AdFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(AdKeyTest, KeyDecidesTestModeAndIsNeverWrittenAnywhere) {
    const KeyCase& c = GetParam();
    ASSERT_EQ(kGoodKey.size(), 86u);
    ScopedEnv env("BRINEFALL_AD_SDK_KEY", c.env);
    Json ads = QuickAds();
    if (c.setting) ads["sdkKey"] = *c.setting;
    UseAds(ads);
    // Debug level and the echo to stderr bring out more than the Warning level restored below, so
    // a leaked key has more places to show.
    Log::SetLevel(LogLevel::Debug);
    Log::SetEcho(true);
    ::testing::internal::CaptureStderr();

    bool configTestMode = false;
    // Added before StartSdk: a handler that missed the event would leave configTestMode at false,
    // which looks like an accepted key.
    AdSdk::OnInitialised().Add([&](const AdSdkConfiguration& config) { configTestMode = config.testMode; });
    AdSdk::SetPublisherKeyFromSettings();
    StartSdk();
    // A load and a show run as well, so that their trace and log lines are searched for the key
    // too.
    AdSdk::Load(AdFormat::Interstitial, "inter");
    AdSdk::Show(AdFormat::Interstitial, "inter");
    Seconds(0.5);

    const std::string err = ::testing::internal::GetCapturedStderr();
    // Put back before the first assertion, because a failing ASSERT leaves the test at once and
    // the settings would stay for the tests after it.
    Log::SetEcho(false);
    Log::SetLevel(LogLevel::Warning);
    EXPECT_EQ(AdSdk::testMode(), !c.accepted);
    EXPECT_EQ(configTestMode, !c.accepted);
    ASSERT_EQ(AdLines("set_key").size(), 1u);
    EXPECT_EQ(AdLines("set_key")[0]["accepted"], c.accepted);

    std::string logText;
    for (auto& line : trace)
        if (line["ev"] == "log") logText += line["msg"].get<std::string>() + "\n";
    if (c.logged) {
        EXPECT_NE(logText.find(c.logged), std::string::npos) << logText;
        EXPECT_NE(logText.find("test adverts only"), std::string::npos) << logText;
    } else {
        EXPECT_EQ(logText.find("publisher key"), std::string::npos) << logText;
    }
    // Neither the key nor a recognisable piece of it reaches the trace, the log or stderr.
    std::string everything = err;
    for (auto& line : trace)
        everything += line.dump() + "\n";
    for (const auto& secret : {c.env, c.setting}) {
        // An empty text is found in every string and a very short one may turn up by chance, so
        // neither would say anything about a leak.
        if (!secret || secret->size() < 8) continue;
        EXPECT_EQ(everything.find(*secret), std::string::npos);
        // The first ten characters catch a key that was cut or masked after its start.
        EXPECT_EQ(everything.find(secret->substr(0, 10)), std::string::npos);
    }
}

// OneShort has 85 characters and OneLong 87. Plus, Space and Umlaut are cut to 86 bytes, 11 + 75
// or 12 + 74, so it is the character and not the length that fails. In the last case the 84
// characters from the environment are refused although the setting is good: a malformed key does
// not fall back to the other source.
INSTANTIATE_TEST_SUITE_P(
    Keys, AdKeyTest,
    ::testing::Values(
        KeyCase{"FromEnvironment", kGoodKey, std::nullopt, true, nullptr},
        KeyCase{"FromSetting", std::nullopt, kGoodKey, true, nullptr},
        KeyCase{"EnvironmentWinsOverSetting", kGoodKey, kOther, true, nullptr},
        KeyCase{"Missing", std::nullopt, std::nullopt, false, "no publisher key"},
        KeyCase{"EmptySetting", std::nullopt, "", false, "no publisher key"},
        KeyCase{"OneShort", kGoodKey.substr(1), std::nullopt, false,
                "from BRINEFALL_AD_SDK_KEY is malformed"},
        KeyCase{"OneLong", kGoodKey + "a", std::nullopt, false, "malformed"},
        KeyCase{"Plus", "SECRETMARK+" + kGoodKey.substr(11), std::nullopt, false, "malformed"},
        KeyCase{"Space", std::nullopt, "SECRETMARK " + kGoodKey.substr(11), false,
                "from project.json ads.sdkKey is malformed"},
        KeyCase{"Umlaut", "SECRETMARK\xc3\xa4" + kGoodKey.substr(12), std::nullopt, false, "malformed"},
        KeyCase{"BadEnvironmentHidesGoodSetting", kGoodKey.substr(2), kGoodKey, false, "malformed"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(AdSdkTest, EveryOperationAndCallbackIsTracedInOrder) {
    AdSdk::SetPublisherKey(kGoodKey);
    StartSdk();
    AdSdk::Load(AdFormat::Rewarded, "rew");
    Seconds(0.5);
    EXPECT_TRUE(AdSdk::IsReady(AdFormat::Rewarded, "rew"));
    AdSdk::Show(AdFormat::Rewarded, "rew");
    EXPECT_TRUE(AdSdk::houseAdvert().showing);
    Frames(1);
    AdSdk::ClickHouseAdvert();
    // Open for longer than the reward needs; a later test gets it after 1 s but not after 0.5 s.
    Seconds(1.5);
    AdSdk::CloseHouseAdvert();
    Frames(1);
    AdSdk::PlaceBanner("ban", AdBannerAnchor::BottomCentre);
    AdSdk::SetBannerColour("ban", Color{1, 1, 1, 1});
    AdSdk::RevealBanner("ban");
    AdSdk::ConcealBanner("ban");
    AdSdk::RemoveBanner("ban");

    // Calls and callbacks share one list: load is followed by loaded, click by clicked, and close
    // by rewarded and then closed, so the reward is known before the advert reports its end.
    const std::vector<std::string> expected = {
        "set_key", "init",         "initialised",   "load",          "loaded",         "is_ready",
        "show",    "displayed",    "click",         "clicked",       "close",          "rewarded",
        "closed",  "banner_place", "banner_colour", "banner_reveal", "banner_conceal", "banner_remove"};
    EXPECT_EQ(AdOps(), expected);
    auto reward = AdLines("rewarded").at(0);
    EXPECT_EQ(reward["unit"], "rew");
    EXPECT_EQ(reward["label"], "pearls");
    EXPECT_EQ(reward["amount"], 3);
    EXPECT_EQ(AdLines("banner_colour").at(0)["colour"], Json({1.0, 1.0, 1.0, 1.0}));
}

TEST_F(AdSdkTest, CallbacksArriveOnTheMainThreadInsideAFrameAfterRealLatencyWhilePaused) {
    ScopedEnv latency("BRINEFALL_AD_LATENCY", "1");
    StartSdk();
    // A time scale of 0 stops game time, so the latency must be counted in real time.
    Time::timeScale = 0;
    const float pausedAt = Time::time;
    const auto mainThread = std::this_thread::get_id();
    bool inFrame = false;
    int64_t loadedFrame = -1;
    bool onMain = false, duringFrame = false;
    AdSdk::Events(AdFormat::Interstitial).loaded.Add([&](const std::string& id) {
        EXPECT_EQ(id, "inter");
        loadedFrame = Time::frameCount;
        onMain = std::this_thread::get_id() == mainThread;
        duringFrame = inFrame;
    });
    const int64_t start = Time::frameCount;
    AdSdk::Load(AdFormat::Interstitial, "inter");
    // Frames are run one by one so that inFrame is true just while a frame is running. The limit
    // of 70 ends the loop if the callback fails to come.
    for (int i = 0; i < 70 && loadedFrame < 0; ++i) {
        inFrame = true;
        world.Frame(1.0 / 60);
        inFrame = false;
        // Before frame 60, which is before 60 times 1/60 s = 1 s, the callback must not have
        // arrived.
        if (Time::frameCount - start < 60) {
            EXPECT_EQ(loadedFrame, -1) << "frame " << Time::frameCount - start;
        }
    }
    EXPECT_EQ(loadedFrame - start, 60);  // one second of real time at 60 frames per second
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(duringFrame);
    EXPECT_EQ(Time::time, pausedAt);
}

struct FillCase {
    const char* name;
    const char* fillRate;
    const char* failCode;
    int loaded;  // of 40 loads; -1: some but not all
    int code;    // of the failures
};

class AdFillTest : public AdFixture, public ::testing::WithParamInterface<FillCase> {};

TEST_P(AdFillTest, FillRateAndForcedFailures) {
    const FillCase& c = GetParam();
    ScopedEnv fill("BRINEFALL_AD_FILL_RATE", c.fillRate);
    ScopedEnv fail("BRINEFALL_AD_FAIL_CODE", c.failCode);
    auto run = [&] {
        // Both runs must start alike to give the same 40 outcomes: the SDK is reset, the same seed
        // is set and the units are loaded in the same order.
        AdSdk::Reset();
        Random::InitState(11);
        StartSdk();
        std::vector<int> outcome;  // 0 loaded, otherwise the code
        auto& ev = AdSdk::Events(AdFormat::Interstitial);
        ev.loaded.Add([&](const std::string&) { outcome.push_back(0); });
        ev.loadFailed.Add([&](const std::string&, int code) { outcome.push_back(code); });
        for (int i = 0; i < 40; ++i)
            AdSdk::Load(AdFormat::Interstitial, "u" + std::to_string(i));
        // The handlers write to outcome, a local of this lambda, so the callbacks of all 40 loads
        // must come before it returns.
        Seconds(0.5);
        return outcome;
    };
    auto first = run();
    ASSERT_EQ(first.size(), 40u);
    int loaded = 0;
    for (int o : first) {
        if (o == 0)
            ++loaded;
        else
            EXPECT_EQ(o, c.code);
    }
    if (c.loaded >= 0) {
        EXPECT_EQ(loaded, c.loaded);
    } else {
        EXPECT_GT(loaded, 0);
        EXPECT_LT(loaded, 40);
    }
    EXPECT_EQ(run(), first) << "the same seed gives the same outcomes";
}

// ForcedFailure has a full fill rate and still loads nothing, so the forced code goes before the
// rate. HalfFill gives no exact number, because that depends on the random sequence.
INSTANTIATE_TEST_SUITE_P(Simulation, AdFillTest,
                         ::testing::Values(FillCase{"FullFill", "1", "0", 40, 0},
                                           FillCase{"NoFill", "0", "0", 0, AdErrorCode::NoFill},
                                           FillCase{"HalfFill", "0.5", "0", -1, AdErrorCode::NoFill},
                                           FillCase{"ForcedFailure", "1", "-1009", 0, -1009}),
                         [](const auto& tc) { return std::string(tc.param.name); });

struct ShowCase {
    const char* name;
    bool initialise;
    bool load;
    bool anotherShowing;
    int code;  // 0: displayed
};

class AdShowTest : public AdFixture, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(AdShowTest, ShowReportsWhyItCannot) {
    const ShowCase& c = GetParam();
    if (c.initialise) StartSdk();
    if (c.load) AdSdk::Load(AdFormat::Interstitial, "inter");
    // A rewarded advert is left open to block the interstitial. It gets its own wait, since it
    // must be loaded before it can be shown.
    if (c.anotherShowing) {
        AdSdk::Load(AdFormat::Rewarded, "rew");
        Seconds(0.5);
        AdSdk::Show(AdFormat::Rewarded, "rew");
    }
    Seconds(0.5);
    std::vector<std::string> seen;
    auto& ev = AdSdk::Events(AdFormat::Interstitial);
    ev.displayed.Add([&](const std::string& id) { seen.push_back("displayed " + id); });
    ev.displayFailed.Add([&](const std::string& id, int code) {
        seen.push_back("failed " + id + " " + std::to_string(code));
    });
    AdSdk::Show(AdFormat::Interstitial, "inter");
    EXPECT_TRUE(seen.empty()) << "callbacks never run inside the call";
    Frames(1);
    const std::string want = c.code ? "failed inter " + std::to_string(c.code) : "displayed inter";
    EXPECT_EQ(seen, std::vector<std::string>{want});
    // When another advert blocks this one, that other one stays on screen, so showing is true
    // despite the failure.
    EXPECT_EQ(AdSdk::houseAdvert().showing, c.code == 0 || c.anotherShowing);
    if (c.code == 0) {
        EXPECT_FALSE(AdSdk::IsReady(AdFormat::Interstitial, "inter")) << "an advert is shown once";
        EXPECT_EQ(AdSdk::houseAdvert().title, "Test advert: Brinefall");
        EXPECT_EQ(AdSdk::houseAdvert().adUnitId, "inter");
        EXPECT_GT(AdSdk::houseAdvert().closeButton.width, 0);
    }
}

// NotInitialised also calls Load, yet the missing start-up is what gets reported. In
// AnotherShowing the interstitial is loaded, so the open advert is the one thing in its way.
INSTANTIATE_TEST_SUITE_P(
    Show, AdShowTest,
    ::testing::Values(ShowCase{"Loaded", true, true, false, 0},
                      ShowCase{"NotInitialised", false, true, false, AdErrorCode::NotInitialised},
                      ShowCase{"NotLoaded", true, false, false, AdErrorCode::NotLoaded},
                      ShowCase{"AnotherShowing", true, true, true, AdErrorCode::AnotherAdShowing}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(AdSdkTest, RewardNeedsTheAdvertToStayOpenLongEnough) {
    StartSdk();
    std::vector<std::string> seen;
    auto& ev = AdSdk::Events(AdFormat::Rewarded);
    ev.rewardGranted.Add([&](const std::string&, const std::string& label, int amount) {
        seen.push_back("reward " + label + " " + std::to_string(amount));
    });
    ev.closed.Add([&](const std::string&) { seen.push_back("closed"); });
    // Closed after 0.5 s the advert gives just closed; after 1 s the reward comes first and then
    // closed. Each round loads again, because an advert is used up by being shown.
    for (double open : {0.5, 1.0}) {
        AdSdk::Load(AdFormat::Rewarded, "rew");
        Seconds(0.5);
        AdSdk::Show(AdFormat::Rewarded, "rew");
        Seconds(open);
        AdSdk::CloseHouseAdvert();
        Frames(1);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"closed", "reward pearls 3", "closed"}));
}

// Placing the same unit twice leaves one banner with the later anchor, and the second trace line
// is marked as replaced. After removal Banner returns null, and a reveal leaves just a trace line
// that says why it was ignored.
TEST_F(AdSdkTest, BannerPlacementReplacesAndRemovalForgets) {
    AdSdk::PlaceBanner("ban", AdBannerAnchor::TopLeft);
    AdSdk::PlaceBanner("ban", AdBannerAnchor::BottomCentre);
    AdSdk::SetBannerColour("ban", Color{1, 1, 1, 1});
    AdSdk::RevealBanner("ban");
    ASSERT_NE(AdSdk::Banner("ban"), nullptr);
    EXPECT_EQ(AdSdk::Banner("ban")->anchor, AdBannerAnchor::BottomCentre);
    EXPECT_EQ(AdSdk::Banner("ban")->background, Color::White());
    EXPECT_TRUE(AdSdk::Banner("ban")->visible);
    EXPECT_EQ(AdLines("banner_place").at(1)["replaced"], true);
    AdSdk::RemoveBanner("ban");
    EXPECT_EQ(AdSdk::Banner("ban"), nullptr);
    AdSdk::RevealBanner("ban");
    EXPECT_EQ(AdLines("banner_reveal").back()["ignored"], "no banner");
}

// Three bad values at once: a negative latency, a word for the fill rate and a fraction where a
// whole code is needed. Each falls back to its default, and the log must name all three sources,
// so one bad setting doesn't hide the others.
TEST_F(AdSdkTest, BadSimulationSettingsAreNamedAndDefaultsKept) {
    Json ads = QuickAds();
    ads["latency"] = -2;
    UseAds(ads);
    ScopedEnv fill("BRINEFALL_AD_FILL_RATE", "lots");
    ScopedEnv fail("BRINEFALL_AD_FAIL_CODE", "3.5");
    StartSdk();
    EXPECT_EQ(AdSdk::simulation().latency, AdSimulation{}.latency);
    EXPECT_EQ(AdSdk::simulation().fillRate, 1.0f);
    EXPECT_EQ(AdSdk::simulation().failCode, 0);
    std::string logText;
    for (auto& line : trace)
        if (line["ev"] == "log") logText += line["msg"].get<std::string>() + "\n";
    EXPECT_NE(logText.find("project.json ads.latency"), std::string::npos) << logText;
    EXPECT_NE(logText.find("BRINEFALL_AD_FILL_RATE"), std::string::npos) << logText;
    EXPECT_NE(logText.find("BRINEFALL_AD_FAIL_CODE"), std::string::npos) << logText;
}

TEST_F(AdSdkTest, ScreenComponentClosesTheAdvertByName) {
    StartSdk();
    auto* screen = world.CreateObject("Ads")->AddComponent<HouseAdvertScreen>();
    AdSdk::Load(AdFormat::Interstitial, "inter");
    Seconds(0.5);
    AdSdk::Show(AdFormat::Interstitial, "inter");
    EXPECT_EQ(DumpComponent(screen)["showing"], true);
    int closed = 0;
    AdSdk::Events(AdFormat::Interstitial).closed.Add([&](const std::string&) { ++closed; });
    // Reaches Close by its name and not by a C++ call; the closed callback is then delivered in
    // the next frame.
    EXPECT_TRUE(CallMethod(screen, "Close", {}));
    Frames(1);
    EXPECT_EQ(DumpComponent(screen)["showing"], false);
    EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace bf
