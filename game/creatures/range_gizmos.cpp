/*
 * Draws a creature's ranges as flat debug diamonds, afresh in each Update while debug drawing is
 * enabled. Each of the three draw methods checks its own references, so a missing one costs only
 * the diamonds that depend on it. They all share DrawDiamond, which takes a centre, a radius and a
 * colour.
 */
#include "game/creatures/range_gizmos.h"

#include <cmath>

#include "platform/render/debug_draw.h"

namespace bf {

namespace {

// A square standing on its corner around c, r from it along the world's horizontal axes, drawn
// left to forward, right to back, forward to right, back to left.
void DrawDiamond(const Vector3& c, float r, const Color& colour) {
    // Only the corners lie at the true range. With r = 4 they are 4 units from the centre, while
    // the middle of each edge is only about 2.83 away.
    const Vector3 left = c + r * Vec3::left, forward = c + r * Vec3::forward;
    const Vector3 right = c + r * Vec3::right, back = c + r * Vec3::back;
    DebugDraw::DrawLine(left, forward, colour);
    DebugDraw::DrawLine(right, back, colour);
    DebugDraw::DrawLine(forward, right, colour);
    DebugDraw::DrawLine(back, left, colour);
}

}  // namespace

void EditorNPC_ranges::Update() {
    if (!DebugDraw::enabled) return;
    DrawAttack();
    DrawCalmDown();
    DrawBattleSerch();
}

void EditorNPC_ranges::DrawAttack() {
    const NPCBehaviour* npc = npc_behaviour.get();
    if (!npc || !npc->head) return;
    DrawDiamond(npc->head->position() + Vec3::up, npc->attack_range, Color::Red());
}

void EditorNPC_ranges::DrawCalmDown() {
    const NPCBehaviour* npc = npc_behaviour.get();
    if (!npc || !npc->head) return;
    DrawDiamond(npc->head->position() + Vec3::up, npc->calm_down_distance, Color::Green());
}

void EditorNPC_ranges::DrawBattleSerch() {
    const NPCAutoBattleRange* range = battle_range.get();
    if (!range) return;
    // The range is stored squared, so the root brings it back to a distance: 100 gives corners 10
    // units out.
    DrawDiamond(transform()->position() + Vec3::up, std::sqrt(range->agrro_range_sqr), Color::Yellow());
}

void EditorNPC_ranges::Bind(TypeBuilder<EditorNPC_ranges>& t) {
    t.base<Behaviour>()
        .field("npc_behaviour", &EditorNPC_ranges::npc_behaviour)
        .field("battle_range", &EditorNPC_ranges::battle_range);
}

void RegisterRangeGizmoTypes() {
    Registry::Register<EditorNPC_ranges>("EditorNPC_ranges");
}

}  // namespace bf
