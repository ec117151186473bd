// The ad-mediation SDK: full-screen adverts (interstitial and rewarded) by ad-unit id, banners,
// and the callbacks that report what became of them. No ad network is reachable from this build,
// so the SDK simulates one: fill, latency and failures come from the "ads" section of the project
// settings (environment variables override them), and a full-screen house advert with a close
// button stands in for a network's creative. Callbacks arrive on the main thread, during the
// world's frame, once their latency of real time has passed (so also while the game is paused).
// Every operation and callback is recorded in the trace as an "ad" event.
//
// The publisher key identifies the ad account. It comes from BRINEFALL_AD_SDK_KEY or the project
// setting ads.sdkKey; without a well-formed one the SDK serves test adverts only. The key's value
// is never logged, traced or kept.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace bf {

class World;
template <class T>
class TypeBuilder;

enum class AdFormat { Interstitial, Rewarded };

enum class AdBannerAnchor {
    TopLeft,
    TopCentre,
    TopRight,
    CentreLeft,
    Centre,
    CentreRight,
    BottomLeft,
    BottomCentre,
    BottomRight
};

// Codes of the load-failed and display-failed callbacks. Configured failures may use any other
// integer as well.
namespace AdErrorCode {
inline constexpr int NoFill = 204;
inline constexpr int NotInitialised = -100;
inline constexpr int NotLoaded = -200;
inline constexpr int AnotherAdShowing = -201;
}  // namespace AdErrorCode

// Handed to the initialised callback.
struct AdSdkConfiguration {
    bool testMode = true;
};

// What the simulated network does, read at initialisation.
struct AdSimulation {
    float fillRate = 1;       // chance that a load finds an advert, 0..1
    float latency = 0.5f;     // real seconds from a load to its callback
    float latencyJitter = 0;  // up to this much more, drawn from the engine's random source
    int failCode = 0;         // non-zero: every load fails with this code
    int noFillCode = AdErrorCode::NoFill;
    float initLatency = 0.25f;  // real seconds from Initialise to the initialised callback
    float rewardAfter = 5;      // real seconds a rewarded advert must stay open to grant its reward
    std::string rewardLabel = "reward";
    int rewardAmount = 1;
    std::string houseAdTitle = "Brinefall";
};

// A rectangle in the UI's reference pixels (1280x720, origin bottom-left, y up): x and y are its
// bottom-left corner.
struct AdRect {
    float x = 0, y = 0, width = 0, height = 0;
};

// The full-screen advert on screen, for the renderer and for whoever plays the user.
struct HouseAdvert {
    bool showing = false;
    AdFormat format = AdFormat::Interstitial;
    std::string adUnitId;
    std::string title;
    AdRect closeButton;
    double shownAt = 0;  // real seconds, Time::unscaledTimeAsDouble
};

struct AdBanner {
    std::string adUnitId;
    AdBannerAnchor anchor = AdBannerAnchor::BottomCentre;
    Color background{0, 0, 0, 0};
    bool visible = false;
};

// Callbacks of one full-screen format; the first argument is always the ad-unit id.
struct FullScreenAdEvents {
    Event<const std::string&> loaded;
    Event<const std::string&, int> loadFailed;  // error code
    Event<const std::string&> displayed;
    Event<const std::string&, int> displayFailed;  // error code
    Event<const std::string&> clicked;
    Event<const std::string&> closed;
    Event<const std::string&, const std::string&, int> rewardGranted;  // label, amount; rewarded only
};

class AdSdk {
public:
    // Takes the publisher key, checks its form and keeps only whether it was usable.
    static void SetPublisherKey(std::string_view key);
    // The same with the key from BRINEFALL_AD_SDK_KEY, or else the project setting ads.sdkKey.
    static void SetPublisherKeyFromSettings();
    // 86 characters, each a letter, a digit, '-' or '_'.
    static bool IsWellFormedPublisherKey(std::string_view key);
    static bool testMode();

    // Reads the simulation settings and reports `OnInitialised` after the init latency.
    static void Initialise();
    static bool initialised();
    static Event<const AdSdkConfiguration&>& OnInitialised();

    static FullScreenAdEvents& Events(AdFormat format);
    static void Load(AdFormat format, const std::string& adUnitId);
    static bool IsReady(AdFormat format, const std::string& adUnitId);
    // Puts the loaded advert on screen; without one the display-failed callback says why.
    static void Show(AdFormat format, const std::string& adUnitId);

    // The advert on screen, and what the user can do with it.
    static const HouseAdvert& houseAdvert();
    static void CloseHouseAdvert();
    static void ClickHouseAdvert();

    // Banners need no load: placing one makes it exist (a second placement replaces it), revealing
    // makes it visible.
    static void PlaceBanner(const std::string& adUnitId, AdBannerAnchor anchor);
    static void SetBannerColour(const std::string& adUnitId, const Color& colour);
    static void RevealBanner(const std::string& adUnitId);
    static void ConcealBanner(const std::string& adUnitId);
    static void RemoveBanner(const std::string& adUnitId);
    // nullptr when the unit has no banner.
    static const AdBanner* Banner(const std::string& adUnitId);
    // Every placed banner, shown or not, in ad-unit order (for the renderer).
    static void ForEachBanner(const std::function<void(const AdBanner&)>& fn);

    static const AdSimulation& simulation();

    // Delivers callbacks from `world`'s frames. Every operation also joins the current world, so
    // the runner need not call this.
    static void Attach(World& world);
    // Back to the state at process start: no key, not initialised, no listeners, nothing pending.
    // Tests call it between cases.
    static void Reset();
};

// Lets a scene (and so the runner's script) reach the house advert: "Close" and "Click" by name.
class HouseAdvertScreen : public Behaviour {
public:
    void Close() { AdSdk::CloseHouseAdvert(); }
    void Click() { AdSdk::ClickHouseAdvert(); }
    bool showing() const { return AdSdk::houseAdvert().showing; }
    std::string title() const { return AdSdk::houseAdvert().title; }
    std::string adUnitId() const { return AdSdk::houseAdvert().adUnitId; }
    static void Bind(TypeBuilder<HouseAdvertScreen>& t);
};

// Registers the SDK's component and enumerations; calls RegisterCoreTypes first.
void RegisterAdsTypes();

}  // namespace bf
