// The roster of the level's dolphins that can become companions: it remembers which of them the
// player has tamed (as their indices in `allies`, under the settings-store key "TamedAllies") and
// rebuilds the herd at each level start: the remembered companions tamed again, the saved number
// of babies made, both lined up behind the player. It is the only writer of "TamedAllies".
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/companions/ally.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"

namespace bf {

// What a stored "TamedAllies" text holds for a list of `count` entries: the indices in the order
// of the text, and the pieces that are not a decimal index below `count` ("7" of a list of five,
// "-1", "x", the empty piece of "0,,3"), which are left out.
struct TamedAlliesText {
    std::vector<int32_t> indices;
    std::vector<std::string> skipped;
};
TamedAlliesText ReadTamedAllies(std::string_view text, size_t count);

class AllyController : public Behaviour {
public:
    static constexpr const char* kTamedAlliesKey = "TamedAllies";

    // Every dolphin of the level that can be tamed; an entry's index is its identity in the store.
    std::vector<Ref<Ally>> allies;
    // Between two indices of the stored text.
    std::string separator = ",";

    // Rebuilds the herd; once per level, after the player's Init.
    void Init();
    // The stored indices, in the order of the text; none when the text is empty or missing.
    // Pieces that name no entry of `allies` are left out with a warning each.
    std::optional<std::vector<int32_t>> GetTamedAlliesID() const;
    // Writes the indices of the tamed entries, ascending, joined by the separator.
    void SaveTamedAlliedID();
    // Development commands: they write the store only, the loaded progress stays as it is.
    // No companions and no babies at the next load...
    void ClearAllyData();
    // ... or the full herd of five companions and three babies.
    void MaxAllies();

    // Where the k-th companion and the j-th baby stand behind a player at `position` facing
    // `forward` with `right` to its right: a row of five 25 behind, 15 apart and centred, and a
    // row 50 behind, 10 apart, from straight behind to the right.
    static Vector3 CompanionPlace(const Vector3& position, const Vector3& forward, const Vector3& right, int k);
    static Vector3 BabyPlace(const Vector3& position, const Vector3& forward, const Vector3& right, int j);

    static void Bind(TypeBuilder<AllyController>& t);

private:
    void OnAllyTamed(Ally* tamed);
    // The baby of `parent` made again at level start, or null when none is made.
    static Ally* RestoreBaby(PlayerController& player, Ally& parent);
};

}  // namespace bf
