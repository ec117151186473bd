/*
 * Plays the part of an advert service with simulated outcomes and a house advert in place of a
 * full-screen one. All state sits in one State reached through S(). Outcomes reach listeners
 * through a queue: Schedule adds a callback and the Delivery system hands it out in the Input step
 * of a later frame. The expected order is a key, Initialise, Load, Show once loaded, then
 * CloseHouseAdvert. Banners keep to a map of their own and raise no callbacks.
 */
#include "platform/ads/ad_sdk.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "platform/ads/ad_settings.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/core/trace.h"
#include "platform/core/world.h"
#include "platform/ui/ui.h"

namespace bf {

namespace {

constexpr size_t kPublisherKeyLength = 86;
// Top right of the reference canvas, large enough for a thumb.
constexpr AdRect kCloseButton{1280 - 24 - 72, 720 - 24 - 72, 72, 72};

// Serves both directions: AnchorName searches it for traces and RegisterAdsTypes registers the
// enum from it. An anchor without a row here is traced as "?".
const std::array<std::pair<std::string, AdBannerAnchor>, 9> kAnchorNames{{
    {"TopLeft", AdBannerAnchor::TopLeft},
    {"TopCentre", AdBannerAnchor::TopCentre},
    {"TopRight", AdBannerAnchor::TopRight},
    {"CentreLeft", AdBannerAnchor::CentreLeft},
    {"Centre", AdBannerAnchor::Centre},
    {"CentreRight", AdBannerAnchor::CentreRight},
    {"BottomLeft", AdBannerAnchor::BottomLeft},
    {"BottomCentre", AdBannerAnchor::BottomCentre},
    {"BottomRight", AdBannerAnchor::BottomRight},
}};

const char* AnchorName(AdBannerAnchor a) {
    for (auto& [name, value] : kAnchorNames)
        if (value == a) return name.c_str();
    return "?";
}

const char* FormatName(AdFormat f) {
    return f == AdFormat::Interstitial ? "interstitial" : "rewarded";
}

// Unset means no key has been offered yet, which makes Initialise read the settings. Every state
// but Valid means test mode.
enum class KeyState { Unset, Valid, Missing, Malformed };

struct Unit {
    bool loading = false;
    bool ready = false;
    // Starts at -1, which matches neither false nor true, so the first query counts as a change
    // and is traced.
    int lastReadyAnswer = -1;  // readiness queries are traced when their answer changes
};

// Times are on the unscaled clock, so callbacks still arrive while the game is paused by its time
// scale. `op` is kept as a bare pointer and must outlive the entry, which string literals do.
struct Pending {
    double due;
    uint64_t seq;
    const char* op;
    std::function<void()> deliver;
};

// `units` and `events` are indexed by the numeric value of AdFormat, so a further format needs
// both arrays enlarged.
struct State {
    KeyState key = KeyState::Unset;
    bool initialising = false;
    bool initialised = false;
    AdSimulation sim;
    std::array<std::map<std::string, Unit>, 2> units;
    std::map<std::string, AdBanner> banners;
    HouseAdvert house;
    std::vector<Pending> pending;
    uint64_t seq = 0;
    Event<const AdSdkConfiguration&> onInitialised;
    std::array<FullScreenAdEvents, 2> events;
};

// Built on first use, so it exists whichever caller comes first, even one running during static
// initialisation.
State& S() {
    static State s;
    return s;
}

// Creates the unit on first mention. References stay valid while other units are added, because a
// std::map does not move its elements.
Unit& UnitOf(AdFormat f, const std::string& id) {
    return S().units[static_cast<size_t>(f)][id];
}

void TraceAd(const char* op, Json fields = Json::object()) {
    if (!Trace::Enabled()) return;
    Json line = {{"op", op}};
    for (auto& [k, v] : fields.items())
        line[k] = std::move(v);
    Trace::Emit("ad", std::move(line));
}

Json UnitFields(AdFormat f, const std::string& id) {
    return {{"format", FormatName(f)}, {"unit", id}};
}

// Callbacks wait in a queue ordered by due time; the world's frame hands them out.
void Schedule(double delay, const char* op, std::function<void()> deliver) {
    // Even a delay of 0 only queues, so the caller gets control back before its callback runs. The
    // rising seq records the order of the calls.
    S().pending.push_back({Time::unscaledTimeAsDouble + delay, ++S().seq, op, std::move(deliver)});
}

void DeliverDue() {
    auto& pending = S().pending;
    if (pending.empty()) return;
    // The tiny slack keeps a rounding error in the summed times from costing a callback an extra
    // frame.
    const double now = Time::unscaledTimeAsDouble + 1e-9;
    // Callbacks scheduled by callbacks wait for the next frame, so a zero latency cannot loop.
    std::vector<Pending> due;
    for (auto& p : pending)
        if (p.due <= now) due.push_back(std::move(p));
    if (due.empty()) return;
    // Uses the same test as the loop above, so exactly the moved-out entries go. This must happen
    // before delivery, since callbacks may add to the queue.
    std::erase_if(pending, [now](const Pending& p) { return p.due <= now; });
    // std::sort does not keep equal elements in order, so seq decides ties: of two callbacks due
    // at 5.0 with seq 3 and 4, 3 runs first.
    std::sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) {
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    for (auto& p : due) {
        // Caught per callback, so one failing listener does not keep the later callbacks in this
        // batch from running.
        try {
            p.deliver();
        } catch (const std::exception& e) {
            Log::Errorf("Ad SDK: a listener of the {} callback failed: {}", p.op, e.what());
        }
    }
}

class Delivery final : public System {
public:
    void Input() override { DeliverDue(); }
};
// One object serves every world, as the queue is shared too. Worlds are given its address, so it
// has static lifetime.
Delivery g_delivery;

// Without this, callbacks queued in a new world would find nothing to deliver them. It runs again
// and again for the same world, so it relies on AddSystem coping with a system already added.
void JoinCurrentWorld() {
    if (World* w = World::Current()) w->AddSystem(&g_delivery);
}

// Each call replaces the earlier verdict, so a bad key after a good one turns test mode back on.
// Only the verdict is kept; the key's text goes neither into the state nor into the log or trace.
void TakeKey(std::string_view key, const char* origin) {
    State& s = S();
    if (key.empty()) {
        s.key = KeyState::Missing;
        Log::Warningf("Ad SDK: no publisher key in {}; serving test adverts only", origin);
    } else if (!AdSdk::IsWellFormedPublisherKey(key)) {
        s.key = KeyState::Malformed;
        Log::Errorf(
            "Ad SDK: the publisher key from {} is malformed (expected {} letters, digits, '-' or '_'); "
            "serving test adverts only",
            origin, kPublisherKeyLength);
    } else {
        s.key = KeyState::Valid;
    }
    TraceAd("set_key", {{"accepted", s.key == KeyState::Valid}, {"testMode", AdSdk::testMode()}});
}

// Refusals go through the queue like successes, so a listener is not called from inside Show.
void ReportDisplayFailure(AdFormat f, const std::string& id, int code) {
    Schedule(0, "display_failed", [f, id, code] {
        Json fields = UnitFields(f, id);
        fields["code"] = code;
        TraceAd("display_failed", std::move(fields));
        S().events[static_cast<size_t>(f)].displayFailed(id, code);
    });
}

// The event is passed as a member pointer and looked up at delivery, so listeners added after the
// call but before that frame hear it too.
void ReportPlain(AdFormat f, const std::string& id, const char* op,
                 Event<const std::string&> FullScreenAdEvents::*event) {
    Schedule(0, op, [f, id, op, event] {
        TraceAd(op, UnitFields(f, id));
        (S().events[static_cast<size_t>(f)].*event)(id);
    });
}

// `op` names the refused call in the trace and the warning. The returned pointer holds until that
// banner is erased.
AdBanner* FindBanner(const std::string& id, const char* op) {
    auto it = S().banners.find(id);
    if (it != S().banners.end()) return &it->second;
    TraceAd(op, {{"unit", id}, {"ignored", "no banner"}});
    Log::Warningf("Ad SDK: {} for ad unit '{}' ignored: it has no banner", op, id);
    return nullptr;
}

}  // namespace

bool AdSdk::IsWellFormedPublisherKey(std::string_view key) {
    if (key.size() != kPublisherKeyLength) return false;
    // Explicit ranges keep the result independent of the locale and of whether char is signed.
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
}

void AdSdk::SetPublisherKey(std::string_view key) {
    JoinCurrentWorld();
    TakeKey(key, "the caller");
}

void AdSdk::SetPublisherKeyFromSettings() {
    JoinCurrentWorld();
    auto source = ad_detail::ConfiguredKey();
    TakeKey(source.key, source.origin);
}

bool AdSdk::testMode() {
    return S().key != KeyState::Valid;
}

void AdSdk::Initialise() {
    JoinCurrentWorld();
    State& s = S();
    // A key set by the caller beforehand wins; the settings are read only when none was offered,
    // even if that one was refused.
    if (s.key == KeyState::Unset) SetPublisherKeyFromSettings();
    TraceAd("init", {{"testMode", testMode()}});
    // The announcement already queued will answer this call as well.
    if (s.initialising) return;
    auto announce = [] {
        State& st = S();
        st.initialising = false;
        st.initialised = true;
        // Test mode is read at delivery, so a key set during the start-up delay still counts.
        AdSdkConfiguration config{AdSdk::testMode()};
        TraceAd("initialised", {{"testMode", config.testMode}});
        st.onInitialised(config);
    };
    // The repeat goes to every subscriber, including those who heard the first one, so handlers
    // have to tolerate being called again.
    if (s.initialised) {
        // A late subscriber still hears about it.
        Schedule(0, "initialised", announce);
        return;
    }
    // Read on the first initialisation only; later calls keep these figures until Reset.
    s.sim = ad_detail::ReadSimulation();
    s.initialising = true;
    Schedule(s.sim.initLatency, "initialised", announce);
}

bool AdSdk::initialised() {
    return S().initialised;
}

Event<const AdSdkConfiguration&>& AdSdk::OnInitialised() {
    return S().onInitialised;
}

FullScreenAdEvents& AdSdk::Events(AdFormat format) {
    return S().events[static_cast<size_t>(format)];
}

void AdSdk::Load(AdFormat f, const std::string& id) {
    JoinCurrentWorld();
    State& s = S();
    Json fields = UnitFields(f, id);
    // Loading before initialisation is answered with a failure and not remembered, so the caller
    // has to load again afterwards.
    if (!s.initialised) {
        fields["ignored"] = "not initialised";
        TraceAd("load", std::move(fields));
        Schedule(0, "load_failed", [f, id] {
            Json failed = UnitFields(f, id);
            failed["code"] = AdErrorCode::NotInitialised;
            TraceAd("load_failed", std::move(failed));
            S().events[static_cast<size_t>(f)].loadFailed(id, AdErrorCode::NotInitialised);
        });
        return;
    }
    Unit& unit = UnitOf(f, id);
    if (unit.loading) {
        // The load in flight answers for this one too.
        fields["ignored"] = "already loading";
        TraceAd("load", std::move(fields));
        return;
    }
    // Answered with another loaded callback, so a caller waiting for one is not left hanging.
    if (unit.ready) {
        fields["ignored"] = "already loaded";
        TraceAd("load", std::move(fields));
        ReportPlain(f, id, "loaded", &FullScreenAdEvents::loaded);
        return;
    }
    // The outcome is drawn now, so the draws follow the order of the calls and a seeded run repeats.
    int code = 0;
    // A set failCode overrides the fill rate. Otherwise, at a rate of 0.75, a draw of 0.5 loads
    // and one of 0.75 fails. Rates of 0 or less and 1 or more are settled without a draw, leaving
    // the random sequence untouched.
    if (s.sim.failCode != 0) {
        code = s.sim.failCode;
    } else if (s.sim.fillRate < 1 && (s.sim.fillRate <= 0 || Random::value() >= s.sim.fillRate)) {
        code = s.sim.noFillCode;
    }
    double latency = s.sim.latency;
    // Jitter only lengthens the wait: latency 1 with jitter 0.5 gives between 1 and 1.5 seconds.
    if (s.sim.latencyJitter > 0) latency += Random::Range(0.0f, s.sim.latencyJitter);
    unit.loading = true;
    TraceAd("load", std::move(fields));
    // The unit is looked up afresh at delivery instead of keeping the reference from above,
    // because Reset empties the map.
    Schedule(latency, code ? "load_failed" : "loaded", [f, id, code] {
        Unit& u = UnitOf(f, id);
        // Both flags are settled before the event is raised, so a listener can call Show, or Load
        // again, straight from its callback.
        u.loading = false;
        u.ready = code == 0;
        Json done = UnitFields(f, id);
        auto& events = S().events[static_cast<size_t>(f)];
        if (code == 0) {
            TraceAd("loaded", std::move(done));
            events.loaded(id);
        } else {
            done["code"] = code;
            TraceAd("load_failed", std::move(done));
            events.loadFailed(id, code);
        }
    });
}

bool AdSdk::IsReady(AdFormat f, const std::string& id) {
    JoinCurrentWorld();
    Unit& unit = UnitOf(f, id);
    // Before initialisation the answer is false whatever the unit says.
    const bool ready = S().initialised && unit.ready;
    if (unit.lastReadyAnswer != static_cast<int>(ready)) {
        unit.lastReadyAnswer = ready;
        Json fields = UnitFields(f, id);
        fields["ready"] = ready;
        TraceAd("is_ready", std::move(fields));
    }
    return ready;
}

void AdSdk::Show(AdFormat f, const std::string& id) {
    JoinCurrentWorld();
    State& s = S();
    TraceAd("show", UnitFields(f, id));
    // The first check that fails is the one reported. A refusal leaves the unit as it was, so an
    // advert turned away because another is showing stays loaded.
    if (!s.initialised) return ReportDisplayFailure(f, id, AdErrorCode::NotInitialised);
    if (s.house.showing) return ReportDisplayFailure(f, id, AdErrorCode::AnotherAdShowing);
    Unit& unit = UnitOf(f, id);
    if (!unit.ready) return ReportDisplayFailure(f, id, AdErrorCode::NotLoaded);
    unit.ready = false;  // an advert is shown once
    s.house.showing = true;
    // The advert is drawn over every canvas, so nothing of the game's UI is in reach beneath it.
    UI::SetScreenCover([] { return S().house.showing; });
    s.house.format = f;
    s.house.adUnitId = id;
    // The prefix is decided here, so a key accepted while the advert is up does not change its
    // title.
    s.house.title = testMode() ? "Test advert: " + s.sim.houseAdTitle : s.sim.houseAdTitle;
    s.house.closeButton = kCloseButton;
    s.house.shownAt = Time::unscaledTimeAsDouble;
    ReportPlain(f, id, "displayed", &FullScreenAdEvents::displayed);
}

const HouseAdvert& AdSdk::houseAdvert() {
    return S().house;
}

void AdSdk::CloseHouseAdvert() {
    State& s = S();
    if (!s.house.showing) {
        TraceAd("close", {{"ignored", "no advert showing"}});
        return;
    }
    const AdFormat f = s.house.format;
    const std::string id = s.house.adUnitId;
    const double watched = Time::unscaledTimeAsDouble - s.house.shownAt;
    // With rewardAfter 5, closing a rewarded advert at 4.9 seconds earns nothing and at 5 earns
    // the reward; the slack absorbs rounding. Interstitials never earn one.
    const bool rewarded = f == AdFormat::Rewarded && watched + 1e-9 >= s.sim.rewardAfter;
    // Cleared before any callback is delivered, so a closed listener can show the next advert.
    s.house.showing = false;
    Json fields = UnitFields(f, id);
    fields["watched"] = watched;
    TraceAd("close", std::move(fields));
    if (rewarded) {
        // Queued before the closed callback with the same due time, so the lower seq makes the
        // reward arrive first. Label and amount are copied now and do not depend on later state.
        Schedule(0, "rewarded", [id, label = s.sim.rewardLabel, amount = s.sim.rewardAmount] {
            TraceAd("rewarded", {{"format", FormatName(AdFormat::Rewarded)},
                                 {"unit", id},
                                 {"label", label},
                                 {"amount", amount}});
            S().events[static_cast<size_t>(AdFormat::Rewarded)].rewardGranted(id, label, amount);
        });
    }
    ReportPlain(f, id, "closed", &FullScreenAdEvents::closed);
}

void AdSdk::ClickHouseAdvert() {
    State& s = S();
    if (!s.house.showing) {
        TraceAd("click", {{"ignored", "no advert showing"}});
        return;
    }
    TraceAd("click", UnitFields(s.house.format, s.house.adUnitId));
    ReportPlain(s.house.format, s.house.adUnitId, "clicked", &FullScreenAdEvents::clicked);
}

void AdSdk::PlaceBanner(const std::string& id, AdBannerAnchor anchor) {
    JoinCurrentWorld();
    auto& banners = S().banners;
    const bool replaced = banners.contains(id);
    // A new banner starts hidden and fully transparent. Placing one again under the same id resets
    // its colour and visibility, so both have to be set anew.
    banners[id] = AdBanner{id, anchor, Color{0, 0, 0, 0}, false};
    TraceAd("banner_place", {{"unit", id}, {"anchor", AnchorName(anchor)}, {"replaced", replaced}});
}

void AdSdk::SetBannerColour(const std::string& id, const Color& colour) {
    if (AdBanner* b = FindBanner(id, "banner_colour")) {
        b->background = colour;
        TraceAd("banner_colour", {{"unit", id}, {"colour", {colour.r, colour.g, colour.b, colour.a}}});
    }
}

void AdSdk::RevealBanner(const std::string& id) {
    if (AdBanner* b = FindBanner(id, "banner_reveal")) {
        b->visible = true;
        TraceAd("banner_reveal", {{"unit", id}});
    }
}

void AdSdk::ConcealBanner(const std::string& id) {
    if (AdBanner* b = FindBanner(id, "banner_conceal")) {
        b->visible = false;
        TraceAd("banner_conceal", {{"unit", id}});
    }
}

void AdSdk::RemoveBanner(const std::string& id) {
    if (FindBanner(id, "banner_remove")) {
        S().banners.erase(id);
        TraceAd("banner_remove", {{"unit", id}});
    }
}

// Null when the unit has no banner. Otherwise the pointer lasts until removal or Reset; placing
// the banner again overwrites the same entry.
const AdBanner* AdSdk::Banner(const std::string& id) {
    auto it = S().banners.find(id);
    return it == S().banners.end() ? nullptr : &it->second;
}

// Visits hidden banners too, in order of unit id. The function must not remove the banner it is
// given, since the loop still stands on that entry.
void AdSdk::ForEachBanner(const std::function<void(const AdBanner&)>& fn) {
    for (const auto& [id, banner] : S().banners)
        fn(banner);
}

const AdSimulation& AdSdk::simulation() {
    return S().sim;
}

// Lets a world deliver callbacks before it makes any advert call of its own, including those
// queued under an earlier world.
void AdSdk::Attach(World& world) {
    world.AddSystem(&g_delivery);
}

// Returns to the state before any key was offered, so the next Initialise reads key and simulation
// again. The seq counter runs on, and worlds keep the delivery system, which finds an empty queue.
void AdSdk::Reset() {
    State& s = S();
    // Clearing marks the subscriptions removed, so a raise in progress skips them too.
    s.onInitialised.Clear();
    for (auto& e : s.events) {
        e.loaded.Clear();
        e.loadFailed.Clear();
        e.displayed.Clear();
        e.displayFailed.Clear();
        e.clicked.Clear();
        e.closed.Clear();
        e.rewardGranted.Clear();
    }
    s.key = KeyState::Unset;
    s.initialising = false;
    s.initialised = false;
    s.sim = AdSimulation{};
    for (auto& u : s.units)
        u.clear();
    s.banners.clear();
    s.house = HouseAdvert{};
    s.pending.clear();
}

void HouseAdvertScreen::Bind(TypeBuilder<HouseAdvertScreen>& t) {
    t.base<Behaviour>()
        .method("Close", &HouseAdvertScreen::Close)
        .method("Click", &HouseAdvertScreen::Click)
        .getter("showing", &HouseAdvertScreen::showing)
        .getter("title", &HouseAdvertScreen::title)
        .getter("adUnitId", &HouseAdvertScreen::adUnitId);
}

void RegisterAdsTypes() {
    RegisterCoreTypes();
    RegisterEnum<AdBannerAnchor>("AdBannerAnchor", {kAnchorNames.begin(), kAnchorNames.end()});
    RegisterEnum<AdFormat>("AdFormat",
                           {{"Interstitial", AdFormat::Interstitial}, {"Rewarded", AdFormat::Rewarded}});
    Registry::Register<HouseAdvertScreen>("HouseAdvertScreen");
}

}  // namespace bf
