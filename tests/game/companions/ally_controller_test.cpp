#include "game/companions/ally_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/flow/static_data.h"
#include "tests/game/companions/ally_rig.h"

namespace bf::test {
namespace {

// Five wild dolphins spread around, the roster on its own object; the player at (0, -10, 0)
// faces +z, so its right is +x.
class RosterRig : public AllyRig {
protected:
    void SetUp() override {
        AllyRig::SetUp();
        // The templates wait switched off under one holder, as the loaded prefabs do.
        GameObject* templates = world.CreateObject("Templates");
        templates->SetActive(false);
        for (int i = 0; i < 5; ++i) {
            Ally* a = MakeAlly({100.0f + 20.0f * static_cast<float>(i), -10, 50}, "Wild" + std::to_string(i));
            Ally* baby = MakeAlly({0, 0, 0}, "Baby" + std::to_string(i));
            baby->move_speed = 4;
            baby->transform()->SetParent(templates->transform());
            a->baby_template = baby->gameObject();
            wild.push_back(a);
        }
        roster = Make<AllyController>("Allies");
        for (Ally* a : wild)
            roster->allies.emplace_back(a);
    }

    void Store(const std::string& text) { store->SetString("TamedAllies", text); }
    std::string Stored() const { return store->GetString("TamedAllies", "<none>"); }
    std::vector<int> Tamed() const {
        std::vector<int> out;
        for (size_t i = 0; i < wild.size(); ++i)
            if (wild[i]->ally) out.push_back(static_cast<int>(i));
        return out;
    }
    static Vector3 At(const Ally* a) { return a->transform()->position(); }

    std::vector<Ally*> wild;
    AllyController* roster = nullptr;
};

void ExpectNear(const Vector3& got, const Vector3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
    EXPECT_NEAR(got.z, want.z, 1e-3f);
}

TEST_F(RosterRig, StoredZeroAndThreeAreTamedAndPlaced25BehindAtMinus30AndMinus15) {
    Store("0,3");
    roster->Init();
    EXPECT_EQ(Tamed(), (std::vector<int>{0, 3}));
    ExpectNear(At(wild[0]), {-30, -10, -25});
    ExpectNear(At(wild[3]), {-15, -10, -25});
    // The wild ones stay where the designer put them; restoring rewrites nothing.
    ExpectNear(At(wild[2]), {140, -10, 50});
    EXPECT_EQ(Stored(), "0,3");
}

TEST_F(RosterRig, ListOrderNotTextOrderDecidesThePlaces) {
    Store("4,1");
    roster->Init();
    ExpectNear(At(wild[1]), {-30, -10, -25});
    ExpectNear(At(wild[4]), {-15, -10, -25});
}

TEST_F(RosterRig, TamingEntryTwoAfterwardsRewritesTheKeyInAscendingOrder) {
    Store("0,3");
    roster->Init();
    wild[2]->AddToHerd();
    EXPECT_EQ(Stored(), "0,2,3");
}

TEST_F(RosterRig, AllWildWithNothingStoredStartsWithoutAHerdAndWritesNothingUntilATaming) {
    roster->Init();
    EXPECT_TRUE(Tamed().empty());
    EXPECT_FALSE(store->HasKey("TamedAllies"));
    Frames(10);
    EXPECT_FALSE(store->HasKey("TamedAllies"));
    wild[4]->AddToHerd();
    EXPECT_EQ(Stored(), "4");
}

TEST_F(RosterRig, TheHerdFollowsAPlayerThatFacesAnotherWay) {
    // Facing +x: behind is −x, right is −z.
    player->transform()->SetEulerAngles({0, 90, 0});
    Store("0,1,2,3,4");
    roster->Init();
    for (int k = 0; k < 5; ++k)
        ExpectNear(At(wild[static_cast<size_t>(k)]), {-25, -10, -static_cast<float>(k - 2) * 15});
}

struct StoredTextCase {
    const char* name;
    const char* text;
    std::vector<int> tamed;
    int warnings;
};

class RosterStoredText : public RosterRig, public ::testing::WithParamInterface<StoredTextCase> {};

// The text is the roster's own, but the list is the designer's and may have changed since it
// was written: what names no entry is skipped with a warning each and the level starts.
TEST_P(RosterStoredText, PiecesThatNameNoEntryAreSkippedWithAWarningEach) {
    const StoredTextCase& c = GetParam();
    Store(c.text);
    roster->Init();
    EXPECT_EQ(Tamed(), c.tamed);
    EXPECT_EQ(trace.WarningsMentioning("TamedAllies"), c.warnings);
    // The companions restored line up from the first place whatever was skipped.
    if (!c.tamed.empty()) ExpectNear(At(wild[static_cast<size_t>(c.tamed[0])]), {-30, -10, -25});
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RosterStoredText,
    ::testing::Values(StoredTextCase{"Canonical", "0,2,4", {0, 2, 4}, 0},
                      StoredTextCase{"Empty", "", {}, 0},
                      StoredTextCase{"IndexPastTheList", "1,5,7", {1}, 2},
                      StoredTextCase{"Negative", "-1,3", {3}, 1},
                      StoredTextCase{"NotANumber", "x,2", {2}, 1},
                      StoredTextCase{"EmptyPieceBetween", "0,,3", {0, 3}, 1},
                      StoredTextCase{"TrailingSeparator", "3,", {3}, 1},
                      StoredTextCase{"Blanks", " 1, 2", {}, 2},
                      StoredTextCase{"PastThirtyTwoBits", "4294967296,0", {0}, 1},
                      StoredTextCase{"SignedPlus", "+2", {}, 1},
                      StoredTextCase{"LeadingZeroReadAsItsNumber", "03", {3}, 0}),
    CaseName);

// The babies in the herd now, in the order they were made.
std::vector<Ally*> Babies(const World& world) {
    std::vector<Ally*> out;
    for (Ally* a : world.FindObjectsOfType<Ally>())
        if (a->gameObject()->name == "Child") out.push_back(a);
    return out;
}

TEST_F(RosterRig, SavedBabiesAreMadeFromTheFirstEntriesWhoStayWildAndLineUp50Behind) {
    StaticData::ally_info.child_count = 2;
    roster->Init();
    EXPECT_TRUE(wild[0]->child_flag);
    EXPECT_TRUE(wild[1]->child_flag);
    EXPECT_FALSE(wild[2]->child_flag);
    EXPECT_TRUE(Tamed().empty());
    const std::vector<Ally*> babies = Babies(world);
    ASSERT_EQ(babies.size(), 2u);
    ExpectNear(At(babies[0]), {0, -10, -50});
    ExpectNear(At(babies[1]), {10, -10, -50});
    for (Ally* baby : babies) {
        EXPECT_TRUE(baby->ally);
        EXPECT_TRUE(baby->child_flag);
        EXPECT_FLOAT_EQ(baby->transform()->localScale.x, 0.5f);
        EXPECT_TRUE(baby->gameObject()->activeInHierarchy());
    }
    // Each is a copy of its own parent's template.
    EXPECT_FLOAT_EQ(babies[0]->move_speed, 4);
    // Babies are not in the list: the stored text stays unwritten.
    EXPECT_FALSE(store->HasKey("TamedAllies"));
}

TEST_F(RosterRig, BabiesLineUpBesideTheRestoredCompanions) {
    Store("1,2");
    StaticData::ally_info.child_count = 3;
    roster->Init();
    ExpectNear(At(wild[1]), {-30, -10, -25});
    ExpectNear(At(wild[2]), {-15, -10, -25});
    const std::vector<Ally*> babies = Babies(world);
    ASSERT_EQ(babies.size(), 3u);
    for (size_t j = 0; j < 3; ++j)
        ExpectNear(At(babies[j]), {10.0f * static_cast<float>(j), -10, -50});
    // The companion that had its baby keeps its place among the companions.
    EXPECT_TRUE(wild[1]->child_flag);
    EXPECT_TRUE(wild[1]->ally);
}

TEST_F(RosterRig, MoreSavedBabiesThanAlliesMakeOnePerEntryWithOneWarning) {
    StaticData::ally_info.child_count = 9;
    roster->Init();
    for (Ally* a : wild)
        EXPECT_TRUE(a->child_flag) << a->gameObject()->name;
    EXPECT_EQ(Babies(world).size(), 5u);
    EXPECT_EQ(trace.WarningsMentioning("babies saved"), 1);
}

TEST_F(RosterRig, ReadingSplitsAtCommasAndKeepsTheTextOrder) {
    const TamedAlliesText read = ReadTamedAllies("3,0,9,3", 5);
    EXPECT_EQ(read.indices, (std::vector<int32_t>{3, 0, 3}));
    EXPECT_EQ(read.skipped, std::vector<std::string>{"9"});
    EXPECT_FALSE(roster->GetTamedAlliesID());
    Store("2");
    EXPECT_EQ(roster->GetTamedAlliesID(), std::vector<int32_t>{2});
}

struct CommandCase {
    const char* name;
    void (*command)(AllyController&);
    const char* tamed;
    int allies;
    int children;
};

class RosterCommand : public RosterRig, public ::testing::WithParamInterface<CommandCase> {};

// The development commands write the store only: the progress loaded in memory keeps its counts
// until the next load.
TEST_P(RosterCommand, WritesTheStoreOnly) {
    const CommandCase& c = GetParam();
    StaticData::ally_info.SetAllyCount(2);
    StaticData::ally_info.SetChildCount(1);
    Store("0,1");
    c.command(*roster);
    EXPECT_EQ(Stored(), c.tamed);
    EXPECT_EQ(store->GetInt("AllyCount", -1), c.allies);
    EXPECT_EQ(store->GetInt("ChildCount", -1), c.children);
    EXPECT_EQ(StaticData::ally_info.ally_count, 2);
    EXPECT_EQ(StaticData::ally_info.child_count, 1);
    EXPECT_TRUE(Tamed().empty());
}

INSTANTIATE_TEST_SUITE_P(Commands, RosterCommand,
                         ::testing::Values(CommandCase{"ClearAllyData", [](AllyController& r) { r.ClearAllyData(); }, "", 0, 0},
                                           CommandCase{"MaxAllies", [](AllyController& r) { r.MaxAllies(); }, "0,1,2,3,4", 5, 3}),
                         CaseName);

}  // namespace
}  // namespace bf::test
