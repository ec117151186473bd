// The game as a player starts it: the menu with one button per mission of the level's chain,
// choosing a mission, coming back after finishing missions, deleting the stored data, the ads
// manager that the menu brings along, and the level's development panel.
#include <algorithm>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "game/flow/level_controller.h"
#include "game/flow/menu_controller.h"
#include "game/flow/static_data.h"
#include "game/missions/task_controller.h"
#include "game/monetisation/ads_manager.h"
#include "game/monetisation/cross_promo_banner.h"
#include "game/register_game.h"
#include "platform/ads/ad_sdk.h"
#include "platform/core/assets.h"
#include "platform/core/json.h"
#include "platform/core/project.h"
#include "platform/core/time.h"
#include "platform/services/rate_prompt.h"
#include "platform/services/services.h"
#include "platform/ui/ui.h"
#include "tests/scenarios/level_fixture.h"
#include "tests/support/loopback_server.h"

namespace bf::test {
namespace {

// The helpers work in whichever scene is loaded, so one test can go from the menu into the level
// and back. Objects are looked up by path or type at the moment of use, because a scene load
// replaces them.
class MenuScenario : public LevelScenario {
protected:
    // googletest runs the constructor before SetUp, so the scene name is already chosen when the
    // set-up code runs.
    MenuScenario() { firstScene = "menu"; }

    MenuController& Menu() {
        // Looked up on every call, since a pointer kept across a scene load could point at the
        // menu of an earlier load. A missing controller throws, which googletest reports as a
        // failure of the test.
        auto* m = world->FindObjectOfType<MenuController>();
        if (!m) throw std::runtime_error("no menu controller in the scene");
        return *m;
    }
    // Taps the button at `path` as a player would; fails the test when the tap cannot reach it.
    void Tap(const std::string& path) {
        std::string why;
        // An ASSERT inside a helper leaves the helper, not the test. After a refused tap the two
        // frames below are skipped, but the test body goes on with its next line.
        ASSERT_TRUE(UI::PressButton(Find(path), &why)) << path << ": " << why;
        // Callers read the scene name or the look of a panel straight after a tap, so the frames
        // have to run here for a requested scene load to take effect.
        Frames(2);
    }
    // Asks the button without pressing it, so a loop can question every mission without starting
    // one. The reason for a refusal is dropped, as the answer alone matters here.
    bool TakesTaps(const std::string& path) {
        std::string why;
        return Find(path).GetComponent<Button>()->IsInteractable(&why);
    }
    std::string Scene() const { return world->sceneName(); }
    // Counts from 1, so Mission(3) is "Menu/Missions/Mission3". The controller's lvl_buttons
    // counts from 0 and holds the same button at index 2.
    static std::string Mission(int n) { return "Menu/Missions/Mission" + std::to_string(n); }
    // The sprite's name tells the three states apart: mission_lock, mission_play and
    // mission_check.
    std::string Look(int n) { return Find(Mission(n)).GetComponent<Image>()->sprite.name; }
    // The number of missions the level's chain holds (entry 0 is never played).
    static int ChainLength() {
        // The count comes from the level's scene file, because the level and its task controller
        // are not loaded while the menu is open. The file is read again on each call.
        auto file = Assets::Find("scenes/volcano_island.json");
        if (!file) throw std::runtime_error("no level scene");
        std::ifstream in(*file);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Json level = Json::parse(text);
        // Takes the first TaskController on an object named "Missions". Objects without a name
        // read as an empty string and are passed over. A list of 16 tasks gives 15, since entry 0
        // is left out of the count.
        for (const Json& o : level["objects"])
            if (o.value("name", "") == "Missions")
                for (const Json& c : o["components"])
                    if (c.value("type", "") == "TaskController") return static_cast<int>(c["tasks"].size()) - 1;
        throw std::runtime_error("the level has no mission chain");
    }
    // A returning player's progress with `highest` unlocked.
    void StoreProgress(int32_t highest) {
        // Writes to the store and leaves StaticData as it was. A test calls Restart afterwards to
        // bring these values into memory. The 300 gold is what the data-clearing test later looks
        // for.
        store->SetInt("GoldCurrent", 300);
        store->SetInt("PlayerLevel", 3);
        store->SetInt("HigestLevel", highest);
        store->SetInt("TutorialCompleted", 1);
        for (const char* k : {"HealthLevel", "EnergyLevel", "HungerLevel", "WaterLevel"})
            store->SetInt(k, 1);
    }
    // Starts the game afresh on the stored data, in the menu, as a new process would: the progress
    // is loaded again, and what the last run kept across scene loads goes with it.
    void Restart() {
        // The ads manager survives scene loads, so loading the menu would not remove it. It is
        // destroyed at once, so that the new menu is not met by the manager of the previous run.
        for (KoAdsManager* m : world->FindObjectsOfType<KoAdsManager>())
            world->DestroyImmediate(m->gameObject());
        // The state is reset before the scene loads, because the menu draws its buttons from the
        // loaded progress. In the other order it would show the state of the last run.
        ResetGameState();
        ASSERT_TRUE(world->LoadSceneNow("menu"));
        Frames(2);
    }
    // The mission ends as the mission controller ends it; the advert it asks for is closed and
    // the rating question put off.
    void CompleteMission() {
        // Raises the completion event directly, so the mission's own demands need not be met
        // first. This keeps the menu tests independent of what each mission asks for.
        Level().task_controller->OnComplete();
        Run(0.5);
        // Both the advert and the rating question are handled only if they are showing, as a
        // completion need not bring either. The question is looked for after the advert has closed
        // and two frames have run, so the caller's next tap on the win screen meets neither.
        if (AdSdk::houseAdvert().showing) AdSdk::CloseHouseAdvert();
        Frames(2);
        if (RatePrompt::IsShowing()) Tap("RatePrompt/Panel/Later");
    }
};

TEST_F(MenuScenario, TheGameStartsInTheMenu) {
    // The fixture picks "menu" itself, so the scene name alone would prove nothing about the
    // game's own setting. The project's first scene is therefore checked separately.
    EXPECT_EQ(Project::Get().firstScene, "menu");
    EXPECT_EQ(Scene(), "menu");
    EXPECT_EQ(Find("Menu/Title").GetComponent<Text>()->text(), "Brinefall");
}

TEST_F(MenuScenario, EveryMissionOfTheChainHasAButtonThatStartsIt) {
    const int missions = ChainLength();
    // These stop the test on failure, because the loop below indexes lvl_buttons up to the chain's
    // length.
    ASSERT_GE(missions, 15);
    ASSERT_EQ(static_cast<int>(Menu().lvl_buttons.size()), missions);
    for (int i = 0; i < missions; ++i) {
        const Button* b = Menu().lvl_buttons[static_cast<size_t>(i)].get();
        // Compares object addresses, so a button of the right name in the wrong slot is caught.
        // Slot 0 must be Mission1 and slot 14 must be Mission15.
        ASSERT_EQ(b->gameObject(), &Find(Mission(i + 1))) << "button " << i << " is mission " << i + 1;
        // Exactly one binding is required: bindings[0] is read next, and a second one would run
        // another call on the same tap.
        ASSERT_EQ(b->onClick.bindings.size(), 1u) << i;
        const MethodBinding& call = b->onClick.bindings[0];
        EXPECT_EQ(call.method, "LoadLevel");
        EXPECT_EQ(call.target.get(), Menu().gameObject());
        // Checked first because std::get throws when the variant holds another type, which would
        // end the test without naming the button.
        ASSERT_TRUE(std::holds_alternative<int>(call.arg.v)) << i;
        EXPECT_EQ(std::get<int>(call.arg.v), i + 1) << "button " << i;
        EXPECT_EQ(Find(Mission(i + 1) + "/Number").GetComponent<Text>()->text(), std::to_string(i + 1));
    }
}

TEST_F(MenuScenario, OnAFirstStartOnlyMissionOneIsOpen) {
    // No Restart is needed here, since nothing has been stored and the menu from the set-up is
    // already that of a first start.
    Frames(2);
    EXPECT_EQ(Look(1), "mission_play");
    EXPECT_TRUE(TakesTaps(Mission(1)));
    for (int n = 2; n <= ChainLength(); ++n) {
        EXPECT_EQ(Look(n), "mission_lock") << n;
        EXPECT_FALSE(TakesTaps(Mission(n))) << n;
    }
    std::string why;
    // The tap is expected to be refused, so PressButton is called directly: Tap would fail the
    // test. The frames that follow give a scene load the time to show itself if one had been
    // requested.
    EXPECT_FALSE(UI::PressButton(Find(Mission(2)), &why));
    Frames(2);
    EXPECT_EQ(Scene(), "menu");
}

TEST_F(MenuScenario, ChoosingAMissionStartsTheLevelAtIt) {
    // Four missions are unlocked and the second is chosen, so the chosen number and the highest
    // one differ and cannot be mistaken for each other.
    StoreProgress(4);
    Restart();
    Tap(Mission(2));
    EXPECT_EQ(Scene(), "volcano_island");
    EXPECT_EQ(StaticData::MissionLevel, 2);
    const TaskController& missions = *Level().task_controller;
    EXPECT_TRUE(missions.HasTask());
    // Entry 0 of the chain is not played, so the mission number is the index itself: mission 2 is
    // tasks[2], not tasks[1].
    EXPECT_EQ(Find("HUD/MissionBox/Task").GetComponent<Text>()->text(), missions.tasks[2].description);
    // Replaying an earlier mission must not lower the progress, in memory or in the store. The
    // choice itself stays in memory, so no MissionLevel key is written.
    EXPECT_EQ(StaticData::HigestLevel, 4);
    EXPECT_EQ(store->GetInt("HigestLevel"), 4);
    EXPECT_FALSE(store->HasKey("MissionLevel"));
}

TEST_F(MenuScenario, AfterFinishingMissionsOneAndTwoTheMenuShowsThemCompletedAndTheThirdOpen) {
    StoreProgress(1);  // past the tutorial, at the start of the chain
    Restart();
    Tap(Mission(1));
    ASSERT_EQ(Scene(), "volcano_island");
    Run(2);
    CompleteMission();
    Tap("HUD/WinScreen/Panel/Next");
    // Next moves the chosen mission on by one, and the highest unlocked mission follows it: from 1
    // at the start to 3 after two completions.
    ASSERT_EQ(StaticData::MissionLevel, 2);
    Run(2);
    CompleteMission();
    Tap("HUD/WinScreen/Panel/Next");
    ASSERT_EQ(StaticData::MissionLevel, 3);
    ASSERT_EQ(StaticData::HigestLevel, 3);
    // From mission 3's pause menu back to the menu.
    Tap("HUD/Pause");
    Tap("HUD/PauseMenu/Menu");
    ASSERT_EQ(Scene(), "menu");
    // timeScale is static and so outlives the scene. If the pause left it at 0, the menu would run
    // with stopped time.
    EXPECT_EQ(Time::timeScale, 1.0f) << "the level resumed time before it left";
    // The look follows from comparing a mission's number with the highest unlocked one, here 3:
    // below it is a check mark, equal to it is open, above it is locked. Completed missions still
    // take taps.
    EXPECT_EQ(Look(1), "mission_check");
    EXPECT_EQ(Look(2), "mission_check");
    EXPECT_EQ(Look(3), "mission_play");
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(TakesTaps(Mission(n))) << n;
    for (int n = 4; n <= ChainLength(); ++n) {
        EXPECT_EQ(Look(n), "mission_lock") << n;
        EXPECT_FALSE(TakesTaps(Mission(n))) << n;
    }
    EXPECT_EQ(store->GetInt("HigestLevel"), 3);
}

TEST_F(MenuScenario, AfterTheWholeChainEveryMissionLooksCompletedAndCanBePlayedAgain) {
    // One past the last mission: for a chain of 15 this stores 16, so every number on the menu
    // lies below the highest and none is left merely open.
    StoreProgress(ChainLength() + 1);
    Restart();
    for (int n = 1; n <= ChainLength(); ++n) {
        EXPECT_EQ(Look(n), "mission_check") << n;
        EXPECT_TRUE(TakesTaps(Mission(n))) << n;
    }
    Tap(Mission(ChainLength()));
    EXPECT_EQ(StaticData::MissionLevel, ChainLength());
    // The last mission's number is still a valid index, since entry 0 makes the task list one
    // longer than the chain.
    EXPECT_TRUE(Level().task_controller->HasTask());
}

TEST_F(MenuScenario, ClearingTheDataAsksFirstThenDeletesEveryStoredKey) {
    StoreProgress(3);
    // A key that StoreProgress does not write, so the test also shows that deletion reaches beyond
    // the basic progress keys.
    store->SetString("TamedAllies", "0");
    Restart();
    Tap("Menu/ClearData");
    ASSERT_TRUE(Find("Menu/ConfirmClear").activeInHierarchy());
    // Uses PressButton rather than Tap because the refusal is the expected result. Mission 1 is
    // open at this point, so it is the question on top that stops the tap.
    std::string why;
    EXPECT_FALSE(UI::PressButton(Find(Mission(1)), &why)) << "the question covers the menu";
    Tap("Menu/ConfirmClear/Panel/Cancel");
    EXPECT_FALSE(Find("Menu/ConfirmClear").activeSelf());
    EXPECT_TRUE(store->HasKey("GoldCurrent"));

    Tap("Menu/ClearData");
    Tap("Menu/ConfirmClear/Panel/Delete");
    EXPECT_FALSE(Find("Menu/ConfirmClear").activeSelf());
    // Checked at the store, before any scene load could write values back. The memory checks that
    // follow show the other half: gold and unlocked missions are still those loaded by Restart.
    for (const char* key : {"GoldCurrent", "HigestLevel", "TutorialCompleted", "TamedAllies"})
        EXPECT_FALSE(store->HasKey(key)) << key;
    EXPECT_EQ(StaticData::GoldCurrent, 300) << "what is in memory stays until the game starts anew";
    EXPECT_EQ(Look(3), "mission_play");

    // The next level start finds no tutorial mark in the store, though memory says it was done.
    Tap(Mission(1));
    ASSERT_EQ(Scene(), "volcano_island");
    // The store and the memory disagree here on purpose. The tutorial's return shows that the
    // level goes by the stored key and not by this flag.
    EXPECT_TRUE(StaticData::TutorialCompleted);
    EXPECT_TRUE(Find("HUD/Tutorial").activeSelf()) << "the tutorial shows again";
}

// The counterpart of the test above: the same tap on mission 1, but with the tutorial mark still
// in the store.
TEST_F(MenuScenario, AReturningPlayersLevelStartsWithoutTheTutorial) {
    StoreProgress(3);
    Restart();
    Tap(Mission(1));
    ASSERT_EQ(Scene(), "volcano_island");
    EXPECT_FALSE(Find("HUD/Tutorial").activeSelf());
}

// The menu's ads manager outlives the scene loads; the level's copy removes itself, and the
// level's completed mission still asks it for an advert.
TEST_F(MenuScenario, TheMenusAdsManagerServesTheLevel) {
    StoreProgress(1);
    Restart();
    // Taken after Restart, which destroys the earlier manager. The address is kept to show that
    // the same object is there in the level and again in the menu.
    KoAdsManager* manager = KoAdsManager::Instance.get();
    ASSERT_NE(manager, nullptr);
    Tap(Mission(1));
    ASSERT_EQ(Scene(), "volcano_island");
    EXPECT_EQ(KoAdsManager::Instance.get(), manager);
    // Instance could still point at the first manager while a second one lived beside it, so the
    // objects in the world are counted as well.
    EXPECT_EQ(world->FindObjectsOfType<KoAdsManager>().size(), 1u);
    Run(3);
    // Counted after three seconds of play, so that an advert shown on entering the level is not
    // taken for the one the mission asks for.
    const size_t shows = Count("ad", "op", "show");
    CompleteMission();
    EXPECT_EQ(Count("ad", "op", "show"), shows + 1);
    Tap("HUD/WinScreen/Panel/Menu");
    ASSERT_EQ(Scene(), "menu");
    EXPECT_EQ(KoAdsManager::Instance.get(), manager);
    EXPECT_EQ(world->FindObjectsOfType<KoAdsManager>().size(), 1u);
    // The one error of every menu: this game's package id is of none of the five accounts.
    for (auto& e : trace->Errors())
        if (e != "Wendrel.Utilites.KoSocialButtons: Unknown account") ADD_FAILURE() << e;
}

// The banner and the share buttons, with the sample list and pictures of assets/promo served on
// the loopback address as tools/promo-server serves them.
class PromoScenario : public MenuScenario {
protected:
    // The server runs and its address is in the environment before the set-up starts, so the game
    // can find the local list from its first frame. The address is read after Start, when the
    // server has one.
    PromoScenario() {
        server.routes().Get(R"(/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            auto file = Assets::Find("promo/" + req.matches[1].str());
            // An unknown name, or one containing "..", is answered with 404 before any file is
            // opened.
            if (!file || req.matches[1].str().find("..") != std::string::npos) {
                res.status = 404;
                return;
            }
            std::ifstream in(*file, std::ios::binary);
            std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Puts the server's own address wherever a file says "{server}", which is 8 characters
            // long. Each search starts at the beginning and the loop ends when none is left, so
            // the address itself must not contain the placeholder. base is read at each request,
            // so it may be set after this handler is registered.
            for (size_t at = body.find("{server}"); at != std::string::npos; at = body.find("{server}"))
                body.replace(at, 8, base);
            res.set_content(body, file->extension() == ".png" ? "image/png" : "text/plain");
        });
        server.Start();
        base = server.Base();
        setenv("BRINEFALL_PROMO_URL", base.c_str(), 1);
    }
    // The environment belongs to the whole process, so the variable is removed again lest later
    // tests in it look for this server.
    ~PromoScenario() override { unsetenv("BRINEFALL_PROMO_URL"); }
    // The banner is hidden by disabling its canvas, so the component is asked rather than the
    // object's active state.
    bool BannerShown() { return Find("Promotion/BannerCanvas").GetComponent<Canvas>()->enabled(); }
    std::vector<std::string> Opened() const {
        std::vector<std::string> urls;
        for (const Json& e : trace->Events("open")) urls.push_back(e["url"]);
        return urls;
    }

    std::string base;
    // Declared after base and therefore destroyed before it. The request handler reads base, which
    // has to outlive the server.
    LoopbackServer server;
};

TEST_F(PromoScenario, TheMenuShowsABannerOfAnotherGameOnceARunAndATapOpensItsStorePage) {
    EXPECT_FALSE(BannerShown());
    // A second of play covers fetching the list and the picture from the loopback server before
    // the banner can appear.
    Run(1);
    ASSERT_TRUE(BannerShown());
    auto* banner = Find("Promotion/BannerCanvas/Banner").GetComponent<CrossPromoBanner>();
    EXPECT_EQ(banner->tempBase.size(), 2u);  // the sample list without this game
    const std::string link = banner->bannerAppURL;
    // Either of the two other games may be picked, so both links are accepted. The link is copied
    // before the tap and compared with what was really opened.
    EXPECT_TRUE(link == "market://details?id=com.fernhollow.gulls" || link == "market://details?id=com.mistvale.whales")
        << link;
    Tap("Promotion/BannerCanvas/Banner");
    EXPECT_FALSE(BannerShown());
    EXPECT_EQ(Opened(), std::vector<std::string>{link});
    // The level and back: the banner does not come again in this run.
    Tap(Mission(1));
    ASSERT_EQ(Scene(), "volcano_island");
    Tap("HUD/Pause");
    Tap("HUD/PauseMenu/Menu");
    ASSERT_EQ(Scene(), "menu");
    // Counting web requests as well shows that the banner is not merely hidden on the second
    // visit: its list is not asked for again either.
    const size_t asked = trace->Events("web").size();
    Run(1);
    EXPECT_FALSE(BannerShown());
    EXPECT_EQ(trace->Events("web").size(), asked);
}

TEST_F(PromoScenario, TheShareButtonsOpenTheSharePagesOfThisGamesStorePage) {
    Frames(2);
    // Built from the project's package id, so the expected links follow if the id changes.
    const std::string page = "https://play.google.com/store/apps/details?id=" + Project::Get().packageId;
    Tap("Promotion/Facebook");
    Tap("Promotion/VK");
    // The whole list is compared, which checks the order of the taps too, and that each one opened
    // a single page.
    EXPECT_EQ(Opened(), (std::vector<std::string>{
                            "http://m.facebook.com/sharer.php?u=" + page,
                            "http://vk.com/share.php?url=" + page +
                                "&title=Brinefall&description=Live as a dolphin around a volcanic island"}));
}

// The name ends up in the test's name, where googletest accepts letters, digits and underscores
// and needs each one to differ.
struct ScreenShape {
    const char* name;
    int width, height;
};

class MenuLayout : public MenuScenario, public ::testing::WithParamInterface<ScreenShape> {
protected:
    void TearDown() override {
        // The screen size is shared by all tests in the process, so it goes back to the reference
        // size before the base fixture tears down.
        Screen::SetSize(1280, 720);
        MenuScenario::TearDown();
    }
    Rect Extent(const std::string& path) { return Find(path).GetComponent<RectTransform>()->GetWorldRect(); }
};

// The comparisons are strict, so parts that merely touch do not overlap: with x ranges 0 to 10 and
// 10 to 20, the test 10 < 10 fails.
bool Overlap(const Rect& a, const Rect& b) {
    return a.xMin() < b.xMax() && b.xMin() < a.xMax() && a.yMin() < b.yMax() && b.yMin() < a.yMax();
}

// Every part of the menu is whole on the screen and clear of every other.
TEST_P(MenuLayout, PartsFitAndKeepClearOfEachOther) {
    // Set after the menu has loaded, and no frame runs before the rectangles are read, so the
    // layout has to follow the new size as soon as it is asked.
    Screen::SetSize(GetParam().width, GetParam().height);
    std::vector<std::string> parts = {"Menu/Title",          "Menu/Subtitle",      "Menu/ClearData",
                                      "Promotion/Privacy",   "Promotion/Facebook", "Promotion/VK",
                                      "Promotion/BannerCanvas", "Menu/OpenPreferences"};
    for (int n = 1; n <= ChainLength(); ++n) {
        parts.push_back(Mission(n));
        parts.push_back(Mission(n) + "/Number");
    }
    // Rectangles are measured in reference units rather than pixels, so the edge to compare with
    // is the reference size that goes with the shape just set.
    const Vector2 screen = Screen::referenceSize();
    std::vector<Rect> rects;
    for (const std::string& p : parts) {
        const Rect r = Extent(p);
        EXPECT_TRUE(r.xMin() >= 0 && r.yMin() >= 0 && r.xMax() <= screen.x && r.yMax() <= screen.y)
            << p << " is cut by the screen's edge";
        rects.push_back(r);
    }
    // j starts after i, so each pair is compared once and no part is compared with itself.
    for (size_t i = 0; i < parts.size(); ++i)
        for (size_t j = i + 1; j < parts.size(); ++j) {
            // A mission's button is pushed just before its number, so the number is the later of
            // the two and one direction of this check is enough.
            if (parts[j] == parts[i] + "/Number") continue;  // a button's own number
            EXPECT_FALSE(Overlap(rects[i], rects[j])) << parts[i] << " runs into " << parts[j];
        }
    // The question lies over the menu by design, so its parts are held against the screen's edges
    // but not against the other parts.
    for (const char* p : {"Menu/ConfirmClear/Panel", "Menu/ConfirmClear/Panel/Delete", "Menu/ConfirmClear/Panel/Cancel"}) {
        const Rect r = Extent(p);
        EXPECT_TRUE(r.xMin() >= 0 && r.yMin() >= 0 && r.xMax() <= screen.x && r.yMax() <= screen.y) << p;
    }
}

// Each shape runs as a test of its own, named after the shape, so a failure tells which screen
// broke the layout.
INSTANTIATE_TEST_SUITE_P(Screens, MenuLayout,
                         ::testing::Values(ScreenShape{"Reference1280x720", 1280, 720},
                                           ScreenShape{"Short1280x400", 1280, 400},
                                           ScreenShape{"Phone2400x1080", 2400, 1080},
                                           ScreenShape{"Square1024x768", 1024, 768}),
                         [](const ::testing::TestParamInfo<ScreenShape>& tc) { return tc.param.name; });

// The level's development panel: there in a development run, with shortcuts that work by taps.
using DevPanel = LevelScenario;

TEST_F(DevPanel, IsHiddenInAPlayersRun) {
    Frames(2);
    EXPECT_FALSE(Find("DevPanel").activeSelf());
    EXPECT_FALSE(Find("DevPanel").activeInHierarchy());
}

TEST_F(DevPanel, ShowsInADevelopmentRunAndItsShortcutsWork) {
    // Set before the restart, so that the reloaded level starts as a development run. The level
    // from the set-up began as a player's run, with the panel hidden.
    Services::SetDevelopment(true);
    Level().Restart();
    Frames(2);
    ASSERT_TRUE(Find("DevPanel").activeInHierarchy());
    EXPECT_FALSE(Find("DevPanel/Shortcuts").activeSelf());
    std::string why;
    ASSERT_TRUE(UI::PressButton(Find("DevPanel/Open"), &why)) << why;
    Frames(1);
    ASSERT_TRUE(Find("DevPanel/Shortcuts").activeInHierarchy());

    // The shortcuts are compared with values read just before each press. The player's level is
    // read after the gold was added, so a level gained through that gold is not counted as the
    // shortcut's.
    const int32_t gold = StaticData::GoldCurrent;
    ASSERT_TRUE(UI::PressButton(Find("DevPanel/Shortcuts/Gold"), &why)) << why;
    EXPECT_EQ(StaticData::GoldCurrent, gold + 10000);
    const int32_t level = StaticData::PlayerLevel;
    ASSERT_TRUE(UI::PressButton(Find("DevPanel/Shortcuts/LevelUp"), &why)) << why;
    EXPECT_EQ(StaticData::PlayerLevel, level + 1);
    ASSERT_TRUE(UI::PressButton(Find("DevPanel/Shortcuts/East"), &why)) << why;
    // No frame runs between the press and this check, so the dolphin has had no time to drift and
    // the positions can be compared exactly.
    EXPECT_EQ(Player().transform()->position(), Find("Willages/East").transform()->position());

    ASSERT_TRUE(UI::PressButton(Find("DevPanel/Shortcuts/Close"), &why)) << why;
    Frames(1);
    EXPECT_FALSE(Find("DevPanel/Shortcuts").activeSelf());
    // Closed, it leaves the HUD's controls to the player.
    EXPECT_TRUE(UI::PressButton(Find("HUD/Jump"), &why)) << why;
}

}  // namespace
}  // namespace bf::test
