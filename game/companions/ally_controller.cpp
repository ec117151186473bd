/*
 * Turns the stored roster text into a herd at level start and writes it back as dolphins are
 * tamed. Init reads the indices, tames those entries, makes the babies, and only then subscribes
 * to OnTame and places everyone behind the player. From then on each taming rewrites the whole
 * text from the entries' `ally` flags. An entry's position in `allies` is what is stored, so
 * reordering that list changes which dolphins a saved text names.
 */
#include "game/companions/ally_controller.h"

#include <algorithm>
#include <charconv>

#include "game/flow/level_controller.h"
#include "game/flow/static_data.h"
#include "platform/core/log.h"
#include "platform/storage/settings_store.h"

namespace bf {

namespace {
constexpr float kCompanionsBehind = 25;
constexpr float kCompanionSpacing = 15;
// The companions' row is centred on the third of five places.
constexpr int kCompanionCentre = 2;
constexpr float kBabiesBehind = 50;
constexpr float kBabySpacing = 10;
// What MaxAllies stores: every entry of a five-dolphin level tamed, with three babies.
constexpr const char* kFullHerd = "0,1,2,3,4";
// Has to equal the number of indices in kFullHerd; neither is derived from the other.
constexpr int32_t kFullHerdAllies = 5;
constexpr int32_t kFullHerdChildren = 3;
// A warning quotes at most this much of a stored piece.
constexpr size_t kQuotedPiece = 32;

// A decimal index below `count`: digits only, as the roster writes them (leading zeros are read
// as the number they spell).
std::optional<int32_t> ReadIndex(std::string_view piece, size_t count) {
    // The digit test comes first because from_chars would accept the minus of "-1"; it also keeps
    // `value` from being negative when it is cast to size_t below.
    if (piece.empty() || !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // A number too big for int32_t, such as "99999999999", comes back with an error code and is
    // refused like one past the list. With a count of 5, "4" passes and "5" does not.
    if (ec != std::errc() || end != piece.data() + piece.size() || static_cast<size_t>(value) >= count)
        return std::nullopt;
    return value;
}
}  // namespace

// Order and repeats are kept: "3,0,3" gives 3, 0, 3. The split is at a comma, so the text has to
// be written with `separator` at its default.
TamedAlliesText ReadTamedAllies(std::string_view text, size_t count) {
    TamedAlliesText out;
    if (text.empty()) return out;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string_view piece = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
        if (std::optional<int32_t> index = ReadIndex(piece, count))
            out.indices.push_back(*index);
        else
            out.skipped.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        // After a trailing comma `start` equals the text's length, which substr accepts; "1," thus
        // yields index 1 and one empty skipped piece.
        start = comma + 1;
    }
    return out;
}

// A text made up only of bad pieces gives an empty list, not nullopt. The store is not corrected
// here, so the same warnings return at each load until a save replaces the text.
std::optional<std::vector<int32_t>> AllyController::GetTamedAlliesID() const {
    const std::string text = SettingsStore::Current()->GetString(kTamedAlliesKey, "");
    if (text.empty()) return std::nullopt;
    TamedAlliesText read = ReadTamedAllies(text, allies.size());
    for (const std::string& piece : read.skipped)
        Log::Warningf("ally roster: stored {} piece {:?} is not an index of the {} allies; skipped", kTamedAlliesKey,
                      std::string_view(piece).substr(0, kQuotedPiece), allies.size());
    return std::move(read.indices);
}

void AllyController::SaveTamedAlliedID() {
    std::string text;
    for (size_t i = 0; i < allies.size(); ++i)
        if (const Ally* a = allies[i].get(); a && a->ally) text += std::to_string(i) + separator;
    // Entries 0 and 2 build "0,2," and the last character comes off. With nobody tamed the text is
    // empty, where pop_back is not allowed, and the empty text is stored.
    if (!text.empty()) text.pop_back();
    SettingsStore::Current()->SetString(kTamedAlliesKey, text);
}

// The roster and both counts go into one Commit so that they are not written apart.
void AllyController::ClearAllyData() {
    SettingsStore::Batch batch;
    batch.SetString(kTamedAlliesKey, "");
    batch.SetInt("ChildCount", 0);
    batch.SetInt("AllyCount", 0);
    SettingsStore::Current()->Commit(batch);
}

void AllyController::MaxAllies() {
    SettingsStore::Batch batch;
    batch.SetString(kTamedAlliesKey, kFullHerd);
    batch.SetInt("ChildCount", kFullHerdChildren);
    batch.SetInt("AllyCount", kFullHerdAllies);
    SettingsStore::Current()->Commit(batch);
}

// Places 0 to 4 stand at -30, -15, 0, 15 and 30 along `right`, negative being left; a sixth would
// stand at 45. The distances hold for unit-length directions.
Vector3 AllyController::CompanionPlace(const Vector3& position, const Vector3& forward, const Vector3& right, int k) {
    return position - forward * kCompanionsBehind + right * (static_cast<float>(k - kCompanionCentre) * kCompanionSpacing);
}

// Not centred: babies 0, 1 and 2 stand 0, 10 and 20 to the right.
Vector3 AllyController::BabyPlace(const Vector3& position, const Vector3& forward, const Vector3& right, int j) {
    return position - forward * kBabiesBehind + right * (static_cast<float>(j) * kBabySpacing);
}

Ally* AllyController::RestoreBaby(PlayerController& player, Ally& parent) {
    return player.MakeBaby(&parent);
}

// Which ally was tamed does not matter, since the full list is written again; a repeated OnTame
// stores the same text.
void AllyController::OnAllyTamed(Ally*) {
    SaveTamedAlliedID();
}

// Needs MainConroller::Instance and its player to be set. The player's pose is read once, so both
// rows line up on the same spot.
void AllyController::Init() {
    const std::optional<std::vector<int32_t>> tamed = GetTamedAlliesID();
    PlayerController* player = MainConroller::Instance->player.get();
    const Transform* at = player->transform();
    const Vector3 p = at->position();
    const Vector3 forward = at->forward();
    const Vector3 right = at->right();

    // These indices were checked against allies.size() when read, so only a null entry is left to
    // test. OnTame has no roster handler yet: otherwise, with "0,2" stored, restoring entry 0
    // would overwrite the text with "0".
    if (tamed)
        for (int32_t index : *tamed)
            if (Ally* a = allies[static_cast<size_t>(index)].get()) a->AddToHerd();

    int32_t children = StaticData::ally_info.child_count;
    // The sign is tested first, as a negative count cast to size_t would look huge.
    if (children > 0 && static_cast<size_t>(children) > allies.size()) {
        Log::Warningf("ally roster: {} babies saved but only {} allies to make them from; making {}", children,
                      allies.size(), allies.size());
        children = static_cast<int32_t>(allies.size());
    }
    std::vector<Ally*> babies;
    // Baby i is made from entry i, tamed or not, hence the cap above. A null entry or a failed
    // copy means one baby fewer, without a gap in the row.
    for (int32_t i = 0; i < children; ++i)
        if (Ally* parent = allies[static_cast<size_t>(i)].get())
            if (Ally* baby = RestoreBaby(*player, *parent)) babies.push_back(baby);

    // Counts placed companions, not entries: if entries 0 and 3 are tamed, they take places 0 and
    // 1.
    int k = 0;
    for (const Ref<Ally>& entry : allies) {
        Ally* a = entry.get();
        if (!a) continue;
        // Untamed entries are subscribed too, so that a later taming is saved.
        a->OnTame.Add(this, &AllyController::OnAllyTamed);
        if (a->ally) a->transform()->SetPosition(CompanionPlace(p, forward, right, k++));
    }
    for (size_t j = 0; j < babies.size(); ++j)
        babies[j]->transform()->SetPosition(BabyPlace(p, forward, right, static_cast<int>(j)));
}

void AllyController::Bind(TypeBuilder<AllyController>& t) {
    t.base<Behaviour>()
        .field("allies", &AllyController::allies)
        .field("separator", &AllyController::separator)
        .method("Init", &AllyController::Init)
        .method("SaveTamedAlliedID", &AllyController::SaveTamedAlliedID)
        .method("ClearAllyData", &AllyController::ClearAllyData)
        .method("MaxAllies", &AllyController::MaxAllies);
}

}  // namespace bf
