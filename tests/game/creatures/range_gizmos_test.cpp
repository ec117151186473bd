// The designer's range outlines: three diamonds of debug lines around a creature, drawn only while
// the debug lines are on, each for the frame it was drawn in.
#include <gtest/gtest.h>

#include <vector>

#include "game/creatures/range_gizmos.h"
#include "platform/render/debug_draw.h"
#include "tests/game/creatures/creature_rig.h"

namespace bf::test {
namespace {

// Each test sets the switch in DebugDraw, runs frames and reads back the lines held afterwards.
// The creature, its battle range and the outlines sit on one object, and the outlines reach the
// other two through plain pointers that a test may clear.
class RangeGizmos : public CreatureRig {
protected:
    void SetUp() override {
        CreatureRig::SetUp();
        npc = Spawn({4, -3, 10}, "Crab");
        npc->attack_range = 2.5f;
        npc->calm_down_distance = 11;
        // The head sits 1 ahead of the root: (4, -3, 11).
        battle = npc->gameObject()->AddComponent<NPCAutoBattleRange>();
        battle->agrro_range_sqr = 42.25f;  // 6.5
        gizmos = npc->gameObject()->AddComponent<EditorNPC_ranges>();
        gizmos->npc_behaviour = npc;
        gizmos->battle_range = battle;
        MovePlayer({-80, -3, -80});  // far off: the creature stays calm and in place
    }

    // left→forward, right→back, forward→right, back→left around c at r.
    static std::vector<DebugLine> Diamond(Vector3 c, float r, Color colour) {
        // The order of the four lines matters, because a test compares whole lists and others pick
        // lines by index. With all three diamonds drawn, 0 to 3 are the attack range, 4 to 7 the
        // calm-down distance and 8 to 11 the battle range.
        const Vector3 l = c + Vector3{-r, 0, 0}, f = c + Vector3{0, 0, r}, rt = c + Vector3{r, 0, 0},
                      b = c + Vector3{0, 0, -r};
        return {{l, f, colour}, {rt, b, colour}, {f, rt, colour}, {b, l, colour}};
    }
    static std::vector<DebugLine> Drawn() {
        const auto lines = DebugDraw::Lines();
        return {lines.begin(), lines.end()};
    }
    // The creature's own frame work, without its swimming: only the outlines' Update.
    void FreezeCreature() {
        // The outlines stay enabled and still read the ranges from the two disabled components.
        // Coroutines are stopped by a call of their own, so that none moves the creature between
        // placing it and checking the lines.
        npc->SetEnabled(false);
        npc->StopAllCoroutines();
        battle->SetEnabled(false);
    }

    NPCBehaviour* npc = nullptr;
    NPCAutoBattleRange* battle = nullptr;
    EditorNPC_ranges* gizmos = nullptr;
};

TEST_F(RangeGizmos, WhileTheLinesAreOnThreeDiamondsOutlineTheRangesOneUnitUp) {
    FreezeCreature();
    DebugDraw::enabled = true;
    Frames(1);
    std::vector<DebugLine> expected = Diamond({4, -2, 11}, 2.5f, Color::Red());
    for (const DebugLine& l : Diamond({4, -2, 11}, 11, Color::Green()))
        expected.push_back(l);
    // The battle diamond is centred on the root at z 10, while the two before it are centred on
    // the head at z 11. Its radius is the root of the stored square: 42.25 gives 6.5.
    for (const DebugLine& l : Diamond({4, -2, 10}, 6.5f, Color::Yellow()))
        expected.push_back(l);
    EXPECT_EQ(Drawn(), expected);
}

TEST_F(RangeGizmos, TheDiamondsFollowTheCreatureAndItsHead) {
    FreezeCreature();
    DebugDraw::enabled = true;
    npc->transform()->SetPosition({-6, -8, 2});
    npc->transform()->SetEulerAngles({0, 90, 0});  // the head turns to +x: (-5, -8, 2)
    Frames(1);
    const std::vector<DebugLine> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 12u);
    const Vector3 head = npc->head->position() + Vec3::up;
    EXPECT_NEAR(head.x, -5, 1e-5f);
    EXPECT_NEAR(drawn[0].from.x, head.x - 2.5f, 1e-5f);
    EXPECT_NEAR(drawn[0].to.z, head.z + 2.5f, 1e-5f);
    EXPECT_NEAR(drawn[0].from.y, -7, 1e-5f);
    EXPECT_EQ(drawn[8].from, Vector3(-6 - 6.5f, -7, 2)) << "the battle diamond around the creature itself";
}

TEST_F(RangeGizmos, NothingIsDrawnWhileTheLinesAreOff) {
    FreezeCreature();
    // The switch is not touched before this, so the test relies on the lines being off when it
    // starts.
    Frames(3);
    EXPECT_TRUE(Drawn().empty());
    DebugDraw::enabled = true;
    Frames(1);
    EXPECT_EQ(Drawn().size(), 12u);
    DebugDraw::enabled = false;
    Frames(1);
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(RangeGizmos, LinesLastTheFrameTheyWereDrawnIn) {
    FreezeCreature();
    DebugDraw::enabled = true;
    Frames(1);
    ASSERT_EQ(Drawn().size(), 12u);
    Frames(1);
    EXPECT_EQ(Drawn().size(), 12u) << "drawn again, not added up";
    // The switch stays on here, so the old lines have to go without anything new being drawn and
    // without the switch being turned off.
    gizmos->SetEnabled(false);
    Frames(1);
    EXPECT_TRUE(Drawn().empty()) << "the last frame's lines are gone";
}

TEST_F(RangeGizmos, WithoutABattleRangeOnlyTheHeadsDiamondsAreDrawn) {
    FreezeCreature();
    gizmos->battle_range = nullptr;
    DebugDraw::enabled = true;
    Frames(1);
    std::vector<DebugLine> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 8u);
    EXPECT_EQ(drawn[7].color, Color::Green());
    gizmos->npc_behaviour = nullptr;
    Frames(1);
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(RangeGizmos, APlayingCreatureIsOutlinedWhereverItSwims) {
    DebugDraw::enabled = true;
    Seconds(3);
    const std::vector<DebugLine> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 12u);
    const Vector3 c = npc->transform()->position() + Vec3::up;
    EXPECT_NEAR(drawn[10].from.x, c.x, 1e-4f);
    EXPECT_NEAR(drawn[10].from.z, c.z + 6.5f, 1e-4f);
}

}  // namespace
}  // namespace bf::test
