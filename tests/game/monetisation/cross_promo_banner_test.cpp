// The cross-promotion banner: the list format, the own entry, once per run, the wait before the
// list, a tap, and every way a download can fail, against a server of the test's own on the
// loopback address.
#include "game/monetisation/cross_promo_banner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/core/assets.h"
#include "platform/core/log.h"
#include "platform/core/project.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/ui/ui.h"
#include "platform/web/web.h"
#include "tests/game/support/game_world.h"
#include "tests/game/support/trace_capture.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_support.h"

namespace bf {
namespace {

using CrossGame = CrossPromoBanner::CrossGame;

// --- the list format ---

struct ListCase {
    const char* name;
    const char* text;
    // What ParseCrossGames returns: false when it stopped at a bad line. The entries read before
    // that line are still in the output.
    bool whole;
    std::vector<CrossGame> games;
};

class ListFormat : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListFormat, GivesTheEntriesOfItsLines) {
    std::vector<CrossGame> games;
    EXPECT_EQ(ParseCrossGames(GetParam().text, games), GetParam().whole);
    EXPECT_EQ(games, GetParam().games);
}

// A line needs two fields, split by a comma or a semicolon; a third is optional and further ones
// are dropped, so "p;com.x,77;extra,more" gives p, com.x and 77. Carriage returns and line feeds
// both end a line, and empty lines are passed over. A line of blanks is not empty: it is one
// field, so parsing stops there and p2 is never read. A lone ";" does count, as two empty fields.
INSTANTIATE_TEST_SUITE_P(
    Lists, ListFormat,
    ::testing::Values(
        ListCase{"TwoLinesCrLfThenTwoLineFeeds",
                 "http://h/a.png;com.a.one\r\nhttp://h/b.png,com.b.two,123\n\n",
                 true,
                 {{"http://h/a.png", "com.a.one", ""}, {"http://h/b.png", "com.b.two", "123"}}},
        ListCase{"MixedSeparatorsOnOneLine", "p;com.x,77;extra,more", true, {{"p", "com.x", "77"}}},
        ListCase{"CarriageReturnsAlone", "p1;b1\rp2;b2\r", true, {{"p1", "b1", ""}, {"p2", "b2", ""}}},
        ListCase{"FieldsKeepTheirBlanks", " p ; b \n", true, {{" p ", " b ", ""}}},
        ListCase{"EmptyFieldsCount", ";\n", true, {{"", "", ""}}},
        ListCase{"ALineOfBlanksStopsParsing", "p1;b1\n  \np2;b2\n", false, {{"p1", "b1", ""}}},
        ListCase{"ALineOfOneFieldStopsParsing", "p1;b1\nonly\np2;b2", false, {{"p1", "b1", ""}}},
        ListCase{"EmptyText", "", true, {}}),
    [](const ::testing::TestParamInfo<ListCase>& tc) { return tc.param.name; });

// Letter case matters, so b stays, and so does c, the second exact match. A bundle that is not
// listed leaves the list as it was.
TEST(RemoveFirstBundle, RemovesOnlyTheFirstExactMatch) {
    std::vector<CrossGame> games{{"a", "com.x.y", ""}, {"b", "COM.X.Y", ""}, {"c", "com.x.y", ""}};
    RemoveFirstBundle(games, "com.x.y");
    EXPECT_EQ(games, (std::vector<CrossGame>{{"b", "COM.X.Y", ""}, {"c", "com.x.y", ""}}));
    RemoveFirstBundle(games, "com.none");
    EXPECT_EQ(games.size(), 2u);
}

TEST(CrossGame, StoreLinkIsTheMarketLinkOfTheBundle) {
    // The third field, "9", plays no part in the link.
    EXPECT_EQ((CrossGame{"p", "com.a.b", "9"}).GetUrl(), "market://details?id=com.a.b");
}

// --- the banner in a world ---

// A 4 x 2 RGB picture.
const unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49,
                              0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02,
                              0x00, 0x00, 0x00, 0xf0, 0xca, 0xea, 0x34, 0x00, 0x00, 0x00, 0x21, 0x49, 0x44,
                              0x41, 0x54, 0x78, 0xda, 0x63, 0x38, 0xc1, 0xc0, 0x70, 0x42, 0x83, 0xe1, 0x44,
                              0x00, 0xc3, 0x89, 0x0a, 0x20, 0x8b, 0x21, 0xe5, 0x84, 0x46, 0xca, 0x89, 0x80,
                              0x94, 0x13, 0x15, 0x29, 0x00, 0x73, 0xe2, 0x09, 0xb1, 0x04, 0xc2, 0x07, 0x6d,
                              0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

constexpr const char* kOwnId = "com.tarnwick.reef";

class BannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A value set in the shell that runs the tests must not reach them; the server comes from
        // SetServer.
        unsetenv("BRINEFALL_PROMO_URL");
        test::StartGameWorld(world);
        Web::Attach(world);
        Web::SetSettleEachFrame(true);
        auto& r = server.routes();
        // The handler reads list when the request arrives, on a thread of the server. A test can
        // therefore fill it after SetUp, but has to do so before running the frames that ask for
        // it.
        r.Get("/tarnwick/android.txt", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(list, "text/plain");
        });
        r.Get("/pic.png", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(reinterpret_cast<const char*>(kPng), sizeof kPng), "image/png");
        });
        // The header claims a PNG and the bytes are none, so the failure has to come from
        // decoding, not from the content type.
        r.Get("/garbage.png", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("GIF89a, or rather not a picture at all", "image/png");
        });
        // Holds the answer back for longer than the 0.3-second downloadTimeout that Build sets.
        r.Get("/stall.png", [this](const httplib::Request&, httplib::Response& res) {
            server.Stall();
            res.set_content("late", "image/png");
        });
        r.Get("/elsewhere.png", [](const httplib::Request&, httplib::Response& res) {
            // Sends the client from http to a local file, a redirect that must not end in a shown
            // picture.
            res.set_redirect("file:///etc/hostname");
        });
        server.Start();
        // Must come before SetServer, which builds its settings from this copy. The server is
        // started earlier still, because its base address is needed for the call.
        saved = Project::Get();
        SetServer(server.Base());
    }
    void TearDown() override {
        // Stopped first, because the route handlers use members of this fixture.
        server.Stop();
        Project::Set(saved);
        ResetProcessState();
        ResetGameState();
        // The world is a member and is destroyed after this, so the global pointer to it is
        // cleared while it is still valid.
        World::SetCurrent(nullptr);
    }

    void SetServer(const std::string& base) {
        // Starts from the saved settings on each call, so a second call, as in BannerFault,
        // replaces the server and leaves nothing of the first.
        ProjectSettings p = saved;
        p.packageId = kOwnId;
        p.raw["promotion"] = {{"server", base}};
        Project::Set(p);
    }
    std::string Picture(const char* path) const { return server.Url(path); }

    // The banner as a scene makes it, inside a canvas that starts switched off.
    CrossPromoBanner* Build() {
        GameObject* canvasObject = world.CreateObject("PromoCanvas");
        canvasObject->AddComponent<RectTransform>();
        canvas = canvasObject->AddComponent<Canvas>();
        // Off from the start, so an enabled canvas later proves that the banner switched it on.
        canvas->SetEnabled(false);
        GameObject* obj = world.CreateObject("Banner", canvasObject->transform());
        // Kept inactive while components and fields are set up, and activated at the end, so that
        // the banner does not come alive half filled.
        obj->SetActive(false);
        obj->AddComponent<RectTransform>();
        image = obj->AddComponent<Image>();
        button = obj->AddComponent<Button>();
        banner = obj->AddComponent<CrossPromoBanner>();
        banner->showOnStart = true;
        banner->onceShow = true;
        banner->delay = 0.25f;
        banner->removeThisApp = true;
        // The placeholders are filled in when the list is asked for. In these tests the result is
        // the address of the list route in SetUp.
        banner->bannerServerURL = "{server}/{0}/{1}.txt";
        banner->uiBannerImg = image;
        banner->connectTimeout = 0.5f;
        banner->downloadTimeout = 0.3f;
        button->onClick.Add(banner, &CrossPromoBanner::BtnBanner);
        obj->SetActive(true);
        return banner;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            world.Frame(1.0 / 60);
    }
    // Both halves are needed: the canvas must be switched on and a picture must have arrived. Uses
    // the pointers that Build sets, so it cannot be called without it.
    bool Shown() const { return canvas->enabled() && image->sprite.pixels != nullptr; }
    std::vector<std::string> Requested() const {
        std::vector<std::string> urls;
        // The web trace holds other operations too; just the get lines are requests, in the order
        // they were made.
        for (const Json& e : trace.Events("web"))
            if (e["op"] == "get") urls.push_back(e["url"]);
        return urls;
    }

    World world;
    test::LoopbackServer server;
    test::TraceCapture trace;
    ProjectSettings saved;
    std::string list;
    Canvas* canvas = nullptr;
    Image* image = nullptr;
    Button* button = nullptr;
    CrossPromoBanner* banner = nullptr;
};

TEST_F(BannerTest, ShowsThePictureOfAnEntryAndKeepsItsStoreLink) {
    list = Picture("/pic.png") + ";com.fernhollow.gulls\n";
    Build();
    // Thirty frames are half a second: the 0.25 seconds of delay, then time for the list and the
    // picture.
    Frames(30);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(image->sprite.pixels->width, 4);
    EXPECT_EQ(image->sprite.pixels->height, 2);
    EXPECT_EQ(image->sprite.rect.width, 4);
    EXPECT_EQ(image->sprite.pixels->rgba[3], 255);  // loaded as 24-bit RGB
    EXPECT_EQ(banner->bannerAppURL, "market://details?id=com.fernhollow.gulls");
    EXPECT_EQ(Requested(),
              (std::vector<std::string>{server.Url("/tarnwick/android.txt"), Picture("/pic.png")}));
}

TEST_F(BannerTest, TheOwnEntryListedTwiceIsRemovedOnceAndTheSecondCanStillBePicked) {
    // The first own entry points at the broken picture and the second at the good one. Had the
    // wrong one been removed, nothing would be shown.
    list = Picture("/garbage.png") + ";" + kOwnId + "\n" + Picture("/pic.png") + "," + kOwnId + "\n";
    Build();
    Frames(30);
    ASSERT_EQ(banner->tempBase.size(), 1u);
    EXPECT_EQ(banner->tempBase[0].img, Picture("/pic.png"));
    EXPECT_TRUE(Shown());
    EXPECT_EQ(banner->bannerAppURL, std::string("market://details?id=") + kOwnId);
}

TEST_F(BannerTest, AnEntryInCapitalsIsNotTheOwnOne) {
    // Were the comparison blind to case, this sole entry would be removed and there would be
    // nothing to show.
    list = Picture("/pic.png") + ";COM.TARNWICK.REEF\n";
    Build();
    Frames(30);
    EXPECT_EQ(banner->tempBase.size(), 1u);
    EXPECT_TRUE(Shown());
}

// The wait counts from the banner's start, in the world's first frame.
TEST_F(BannerTest, WithDelayZeroTheListIsAskedForFifteenHundredthsAfterTheStart) {
    list = Picture("/pic.png") + ";com.fernhollow.gulls\n";
    // Setting a field after Build still works, because the banner starts in the first frame and
    // not on activation.
    Build()->delay = 0;
    Frames(1);
    const double started = Time::timeAsDouble;
    // Eight frames are 0.133 seconds and the ninth reaches 0.15, so the request has to fall in
    // exactly that frame.
    Frames(8);
    EXPECT_TRUE(Requested().empty());
    Frames(1);
    auto events = trace.Events("web");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0]["op"], "get");
    EXPECT_NEAR(events[0]["t"].get<double>(), started + 0.15, 1e-6);
}

TEST_F(BannerTest, ItsOwnDelayIsWaitedFirst) {
    list = Picture("/pic.png") + ";com.fernhollow.gulls\n";
    Build();
    Frames(1);
    const double started = Time::timeAsDouble;
    // Fourteen frames are 0.233 seconds and the fifteenth reaches 0.25. The request comes then and
    // not at 0.40, so the 0.15 seconds seen with delay zero are not added to a longer delay.
    Frames(14);
    EXPECT_TRUE(Requested().empty());
    Frames(1);
    auto events = trace.Events("web");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NEAR(events[0]["t"].get<double>(), started + 0.25, 1e-6);
}

TEST_F(BannerTest, ATapLogsTheStoreLinkOpensItAndHidesTheCanvas) {
    list = Picture("/pic.png") + ";com.fernhollow.gulls\n";
    Build();
    Frames(30);
    ASSERT_TRUE(Shown());
    std::string why;
    Log::SetLevel(LogLevel::Info);  // the line is an info line
    const bool pressed = UI::PressButton(*button->gameObject(), &why);
    // Put back before the assertion, which leaves the test when it fails and would otherwise let
    // the Info level leak into later tests.
    Log::SetLevel(LogLevel::Warning);
    ASSERT_TRUE(pressed) << why;
    EXPECT_FALSE(canvas->enabled());
    bool logged = false;
    for (const Json& e : trace.Events("log"))
        logged |= e["msg"] == "OPEN market://details?id=com.fernhollow.gulls";
    EXPECT_TRUE(logged);
    auto opened = trace.Events("open");
    // One tap must open the link once, not merely at least once.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]["url"], "market://details?id=com.fernhollow.gulls");
}

TEST_F(BannerTest, WithShowOnStartOffNothingIsAskedForAndDelayIsMinusOne) {
    list = Picture("/pic.png") + ";com.fernhollow.gulls\n";
    // Still before the first frame, so the banner already finds the flag off when it starts.
    Build()->showOnStart = false;
    Frames(30);
    EXPECT_EQ(banner->delay, -1);
    EXPECT_TRUE(Requested().empty());
    // It still counts as the run's showing.
    EXPECT_TRUE(CrossPromoData::isCrossShowed);
    // The flag checked above is set and onceShow is on, yet an explicit Show goes ahead: the
    // once-per-run rule does not hold it back.
    banner->Show();
    Frames(30);
    EXPECT_TRUE(Shown());
}

// Written as a scene file, so that the second showing comes with a real scene load.
class BannerScenes : public BannerTest {
protected:
    void SetUp() override {
        // The base comes first, because the list below needs the address of the running server.
        BannerTest::SetUp();
        dir = test::FreshDir("banner-scenes");
        std::filesystem::create_directories(dir / "scenes");
        // The image is given as a path in the scene, not as a pointer. The canvas is disabled here
        // too, so SceneBannerShown can rely on its enabled flag.
        const Json scene = Json::parse(R"({"objects": [
          {"name": "PromoCanvas", "components": [{"type": "RectTransform"}, {"type": "Canvas", "enabled": false}],
           "children": [{"name": "Banner", "components": [
             {"type": "RectTransform"}, {"type": "Image"},
             {"type": "CrossPromoBanner", "showOnStart": true, "onceShow": true, "delay": 0.1,
              "removeThisApp": true, "bannerServerURL": "{server}/{0}/{1}.txt", "uiBannerImg": "PromoCanvas/Banner",
              "connectTimeout": 0.5, "downloadTimeout": 0.3}]}]}]})");
        std::ofstream(dir / "scenes" / "promo.json") << scene.dump();
        roots = Assets::Roots();
        auto with = roots;
        with.insert(with.begin(), dir);
        Assets::SetRoots(with);
        list = Picture("/pic.png") + ";com.fernhollow.gulls\n";
    }
    void TearDown() override {
        // Restored before the base class tears down, the reverse of the order in SetUp.
        Assets::SetRoots(roots);
        BannerTest::TearDown();
    }
    // Looks the canvas up afresh, because each load makes new objects. The fixture's canvas and
    // image stay null here, as Build is never called, so Shown would dereference null.
    bool SceneBannerShown() {
        GameObject* c = world.Find("PromoCanvas");
        return c && c->GetComponent<Canvas>()->enabled();
    }
    std::filesystem::path dir;
    std::vector<std::filesystem::path> roots;
};

TEST_F(BannerScenes, OnceShowShowsTheFirstBannerOfARunOnly) {
    ASSERT_TRUE(world.LoadSceneNow("promo"));
    Frames(30);
    EXPECT_TRUE(SceneBannerShown());
    // The reload brings a fresh banner component, so what keeps it from showing must be state that
    // outlives the scene.
    ASSERT_TRUE(world.LoadSceneNow("promo"));
    Frames(30);
    EXPECT_FALSE(SceneBannerShown());
    // Still two after the second load: that banner did not even ask for the list.
    EXPECT_EQ(Requested().size(), 2u);  // the list and the picture of the first showing
    // A new run of the app shows it again.
    ResetGameState();
    // ResetGameState above cleared the once-per-run mark, and the same scene now shows its banner
    // again.
    ASSERT_TRUE(world.LoadSceneNow("promo"));
    Frames(30);
    EXPECT_TRUE(SceneBannerShown());
}

// --- faults: each ends with nothing shown and the game running on ---

enum class Serve { List, NoServer, Refused };

struct FaultCase {
    const char* name;
    Serve serve;
    // A function and not a fixed text, because the server's address is known only once it runs.
    // The lambdas below capture nothing, so they convert to this plain pointer.
    std::string (*list)(const test::LoopbackServer&);
};

class BannerFault : public BannerTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(BannerFault, ShowsNothingAndTheGameRunsOn) {
    const FaultCase& f = GetParam();
    list = f.list(server);
    // Replaces the working server that SetUp configured. Cases with Serve::List keep it and fail
    // later, over the list or the picture.
    if (f.serve == Serve::NoServer) SetServer("");
    if (f.serve == Serve::Refused) SetServer(test::LoopbackServer::RefusingBase());
    Build();
    // Marks the look that the scene gave the image. A failed download must leave it alone, so the
    // name is checked again after the frames.
    image->sprite.name = "scene_look";
    // Forty frames are about 0.67 seconds, which holds the 0.25-second delay and the 0.3-second
    // limit on a stalled picture, 0.55 together.
    Frames(40);
    EXPECT_FALSE(canvas->enabled());
    EXPECT_EQ(image->sprite.name, "scene_look");
    EXPECT_EQ(image->sprite.pixels, nullptr);
    EXPECT_EQ(banner->bannerAppURL, "");
    if (f.serve == Serve::NoServer) {
        EXPECT_TRUE(Requested().empty());
    }
    const int64_t frame = Time::frameCount;
    Frames(5);
    EXPECT_EQ(Time::frameCount, frame + 5);
    // A request that failed or timed out must also be let go, the stalled one included.
    EXPECT_EQ(Web::InFlight(), 0u);
}

// A foreign scheme is tried both directly in the list and behind a redirect, since a check on the
// first address alone would miss the second. With the own entry alone, the list is valid but empty
// once that entry is removed.
INSTANTIATE_TEST_SUITE_P(
    Faults, BannerFault,
    ::testing::Values(
        FaultCase{"ServerRefuses", Serve::Refused, [](const test::LoopbackServer&) { return std::string(); }},
        FaultCase{"NoServerSet", Serve::NoServer,
                  [](const test::LoopbackServer& s) { return s.Url("/pic.png") + ";com.a.b\n"; }},
        FaultCase{"EmptyAnswer", Serve::List, [](const test::LoopbackServer&) { return std::string(); }},
        FaultCase{"ListOverItsCap", Serve::List,
                  [](const test::LoopbackServer& s) {
                      std::string text;
                      // Stops at the first length above the cap. The lines are well formed and
                      // their picture is good, so size is the sole reason for this list to fail.
                      while (text.size() <= CrossPromoBanner::kListBytes)
                          text += s.Url("/pic.png") + ";com.a.b\n";
                      return text;
                  }},
        FaultCase{"PictureStallsPastTheTimeOut", Serve::List,
                  [](const test::LoopbackServer& s) { return s.Url("/stall.png") + ";com.a.b\n"; }},
        FaultCase{"GarbagePicture", Serve::List,
                  [](const test::LoopbackServer& s) { return s.Url("/garbage.png") + ";com.a.b\n"; }},
        FaultCase{"PictureRedirectsToAnotherScheme", Serve::List,
                  [](const test::LoopbackServer& s) { return s.Url("/elsewhere.png") + ";com.a.b\n"; }},
        FaultCase{"PictureOfAnotherScheme", Serve::List,
                  [](const test::LoopbackServer&) { return std::string("file:///etc/hostname;com.a.b\n"); }},
        FaultCase{"OnlyTheOwnEntry", Serve::List,
                  [](const test::LoopbackServer& s) { return s.Url("/pic.png") + ";" + kOwnId + "\n"; }},
        FaultCase{"ALineWithOneField", Serve::List,
                  [](const test::LoopbackServer& s) {
                      // The first line is complete and its picture exists, yet nothing is shown:
                      // one bad line makes the banner give up the whole list, although
                      // ParseCrossGames had already read the good entry.
                      return s.Url("/pic.png") + ";com.a.b\n" + s.Url("/pic.png");
                  }}),
    [](const ::testing::TestParamInfo<FaultCase>& tc) { return tc.param.name; });

}  // namespace
}  // namespace bf
