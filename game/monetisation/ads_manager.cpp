/*
 * Runs the game's adverts from one manager that lives on across scenes. Awake settles which copy
 * is Instance and wires the fake-ad panel; Start then brings up the SDK if isUsedAdSdk is set, and
 * the SDK's ready report attaches the handlers and asks for the first interstitial and rewarded
 * advert. From there the handlers keep the cycle going: a closed, undisplayable or rewarded advert
 * leads to a new load at once, a failed load to one after a pause. Game code listens to the static
 * events, which belong to no single manager. With isDebugAds on, the show calls open the panel
 * instead of asking the SDK.
 */
#include "game/monetisation/ads_manager.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/ui/ui.h"

namespace bf {

namespace {

// A failed load is tried again after this much game time, without limit or back-off.
constexpr float kLoadRetryDelay = 3;
// The banner appears this much game time after it is asked for.
constexpr float kBannerDelay = 2;

// True when an EventSystem is current or an enabled one is found in the world. Awake uses the
// answer only to log an error; set-up goes on either way.
bool SceneHasEventSystem(const World& world) {
    if (EventSystem::current()) return true;
    // One created later in the same scene file has not been enabled yet, but it is there.
    for (EventSystem* e : world.FindObjectsOfType<EventSystem>())
        if (e->enabled()) return true;
    return false;
}

}  // namespace

Ref<KoAdsManager> KoAdsManager::Instance;
Event<> KoAdsManager::IncentivizedComplited;
Event<> KoAdsManager::IncentivizedIncomplited;
Event<> KoAdsManager::InterstitialCompleted;

void KoAdsManager::Awake() {
    World& world = *gameObject()->world();
    // The first manager to wake claims Instance and is kept through scene loads. A copy arriving
    // with a later scene takes the other branch and returns before it touches the panel or its
    // button.
    if (!Instance) {
        world.DontDestroyOnLoad(gameObject());
        Instance = this;
    } else if (Instance.get() != this) {
        // The copy goes quiet at once, so nothing of it runs or shows before the end of the frame.
        gameObject()->SetActive(false);
        world.Destroy(gameObject());
        return;
    }

    if (!SceneHasEventSystem(world)) Log::Error("It seems that the scene doesn't have EventSystem.");

    // The panel's parts are found by child name, so renaming one in the scene breaks the link. A
    // missing part is logged and its reference stays empty, which ShowFakeAd and CloseFakeAd allow
    // for.
    Transform* canvas = transform()->Find("AdCanvas");
    if (!canvas) {
        Log::Errorf("KoAdsManager on {}: no child \"AdCanvas\"; the fake ad cannot be shown",
                    gameObject()->Path());
    } else {
        adCanvasGO = canvas->gameObject();
        Transform* text = canvas->Find("FakeMessageText");
        if (text) fakeAdevertText = text->gameObject()->GetComponent<Text>();
        // This one check covers both a missing child and a child without a Text component.
        if (!fakeAdevertText)
            Log::Errorf("KoAdsManager: {} has no child \"FakeMessageText\" with a Text",
                        canvas->gameObject()->Path());
        Transform* close = canvas->Find("CloseButton");
        if (close) fakeAdevertButton = close->gameObject()->GetComponent<Button>();
        if (fakeAdevertButton) {
            fakeAdevertButton->onClick.Add(this, &KoAdsManager::CloseFakeAd);
        } else {
            Log::Errorf("KoAdsManager: {} has no child \"CloseButton\" with a Button",
                        canvas->gameObject()->Path());
        }
    }
    // The panel may have been saved switched on in the scene, so it is hidden before play begins.
    CloseFakeAd();
}

void KoAdsManager::Start() {
    // A rejected copy is not Instance, so it can never start the SDK a second time.
    if (Instance.get() != this) return;
    if (isUsedAdSdk) InitAdSdk();
}

// The listener is added before Initialise so that a report arriving during that call is not
// missed, and the publisher key is set first because initialisation follows it. Loading waits for
// the report, as both Initialize methods are called from it.
void KoAdsManager::InitAdSdk() {
    // The SDK outlives scenes and worlds; its events forget the manager when it is destroyed.
    AdSdk::OnInitialised().Add(this, [this](const AdSdkConfiguration&) {
        InitializeInterstitial();
        InitializeRewarded();
    });
    AdSdk::SetPublisherKeyFromSettings();
    AdSdk::Initialise();
}

// Handlers go on before the first load, so the outcome of that load already reaches them. Each
// call adds the handlers again, so one call per manager is the rule.
void KoAdsManager::InitializeInterstitial() {
    auto& ev = AdSdk::Events(AdFormat::Interstitial);
    ev.loaded.Add(this, &KoAdsManager::OnInterstitialLoadedEvent);
    ev.loadFailed.Add(this, &KoAdsManager::OnInterstitialFailedEvent);
    ev.displayFailed.Add(this, &KoAdsManager::InterstitialFailedToDisplayEvent);
    ev.closed.Add(this, &KoAdsManager::OnInterstitialDismissedEvent);
    LoadInterstitial();
}

void KoAdsManager::InitializeRewarded() {
    auto& ev = AdSdk::Events(AdFormat::Rewarded);
    ev.loaded.Add(this, &KoAdsManager::OnRewardedAdLoadedEvent);
    ev.loadFailed.Add(this, &KoAdsManager::OnRewardedAdFailedEvent);
    ev.displayFailed.Add(this, &KoAdsManager::OnRewardedAdFailedToDisplayEvent);
    ev.displayed.Add(this, &KoAdsManager::OnRewardedAdDisplayedEvent);
    ev.closed.Add(this, &KoAdsManager::OnRewardedAdDismissedEvent);
    ev.rewardGranted.Add(this, &KoAdsManager::OnRewardedAdReceivedRewardEvent);
    LoadRewarded();
}

void KoAdsManager::LoadInterstitial() {
    AdSdk::Load(AdFormat::Interstitial, interstitialId);
}

void KoAdsManager::LoadRewarded() {
    AdSdk::Load(AdFormat::Rewarded, rewardedId);
}

void KoAdsManager::OnInterstitialLoadedEvent(const std::string&) {}

// Waits before asking again, so that a lost connection does not cause a stream of requests: a
// failure at game time 10 leads to a new load at 13. If that one fails too, this handler runs
// again. Invoke finds the method by the name registered in Bind.
void KoAdsManager::OnInterstitialFailedEvent(const std::string&, int) {
    Invoke("LoadInterstitial", kLoadRetryDelay);
}

// Asks for a replacement at once, since the pause is kept for failed loads. None of the three
// static events is raised here.
void KoAdsManager::InterstitialFailedToDisplayEvent(const std::string&, int) {
    LoadInterstitial();
}

// Listeners run first and the next advert is requested after them, so the game resumes before new
// loading starts.
void KoAdsManager::OnInterstitialDismissedEvent(const std::string&) {
    InterstitialCompleted();
    LoadInterstitial();
}

// Nothing needs recording, because IsAvailableRewardedAds asks the SDK afresh on each call.
void KoAdsManager::OnRewardedAdLoadedEvent(const std::string&) {}

void KoAdsManager::OnRewardedAdFailedEvent(const std::string&, int) {
    Invoke("LoadRewarded", kLoadRetryDelay);
}

void KoAdsManager::OnRewardedAdFailedToDisplayEvent(const std::string&, int) {
    LoadRewarded();
}

void KoAdsManager::OnRewardedAdDisplayedEvent(const std::string&) {}

void KoAdsManager::OnRewardedAdDismissedEvent(const std::string&) {
    IncentivizedIncomplited();
    LoadRewarded();
}

// IncentivizedComplited rests on the SDK's reward report alone, so listeners can hand out the
// prize on hearing it.
void KoAdsManager::OnRewardedAdReceivedRewardEvent(const std::string&, const std::string&, int) {
    IncentivizedComplited();
    LoadRewarded();
}

// Goes straight through Instance, so a manager must have woken before this is called.
bool KoAdsManager::IsAvailableRewarded() {
    return Instance->IsAvailableRewardedAds();
}

bool KoAdsManager::IsAvailableRewardedAds() const {
    return AdSdk::IsReady(AdFormat::Rewarded, rewardedId);
}

void KoAdsManager::ShowInterstitial() {
    if (isDebugAds)
        ShowFakeAd("Interstitial");
    else
        AdSdk::Show(AdFormat::Interstitial, interstitialId);
}

void KoAdsManager::ShowRewarded() {
    if (isDebugAds)
        ShowFakeAd("Incentivized");
    else
        AdSdk::Show(AdFormat::Rewarded, rewardedId);
}

// Does nothing unless isNeedBanner is set. The banner is created later, through the name
// "CreateBanner" registered in Bind.
void KoAdsManager::ShowBanner() {
    if (isNeedBanner) Invoke("CreateBanner", kBannerDelay);
}

// The banner is placed, given an opaque white background colour and revealed last, so its look is
// settled before it shows.
void KoAdsManager::CreateBanner() {
    AdSdk::PlaceBanner(bannerId, bannerType);
    AdSdk::SetBannerColour(bannerId, Color{1, 1, 1, 1});
    AdSdk::RevealBanner(bannerId);
}

void KoAdsManager::HideBanner() {
    AdSdk::RemoveBanner(bannerId);
}

void KoAdsManager::ShowFakeAd(std::string message) {
    if (adCanvasGO) adCanvasGO->SetActive(true);
    if (fakeAdevertText) fakeAdevertText->SetText(std::move(message));
}

// Doubles as the close button's handler. Raising InterstitialCompleted lets code that waits for an
// interstitial to end carry on in debug mode as it would after a real one.
void KoAdsManager::CloseFakeAd() {
    if (adCanvasGO) adCanvasGO->SetActive(false);
    InterstitialCompleted();
}

// Without isUsedAdSdk, Start never initialises the SDK, so the request is dropped here.
void KoAdsManager::LoadInterstitialAdsTest() {
    if (isUsedAdSdk) LoadInterstitial();
}

void KoAdsManager::LoadRewardAdsTest() {
    if (isUsedAdSdk) LoadRewarded();
}

void KoAdsManager::ResetStatics() {
    Instance = nullptr;
    IncentivizedComplited.Clear();
    IncentivizedIncomplited.Clear();
    InterstitialCompleted.Clear();
}

// The names are part of the contract: Invoke looks up "LoadInterstitial", "LoadRewarded" and
// "CreateBanner" as text, so renaming one here means changing its Invoke call too.
void KoAdsManager::Bind(TypeBuilder<KoAdsManager>& t) {
    t.base<Behaviour>()
        .instance(&KoAdsManager::Instance)
        .field("isDebugAds", &KoAdsManager::isDebugAds)
        .field("isNeedBanner", &KoAdsManager::isNeedBanner)
        .field("interstitialId", &KoAdsManager::interstitialId)
        .field("rewardedId", &KoAdsManager::rewardedId)
        .field("bannerId", &KoAdsManager::bannerId)
        .field("bannerType", &KoAdsManager::bannerType)
        .field("isUsedAdSdk", &KoAdsManager::isUsedAdSdk)
        .method("ShowInterstitial", &KoAdsManager::ShowInterstitial)
        .method("ShowRewarded", &KoAdsManager::ShowRewarded)
        .method("ShowBanner", &KoAdsManager::ShowBanner)
        .method("CreateBanner", &KoAdsManager::CreateBanner)
        .method("HideBanner", &KoAdsManager::HideBanner)
        .method("ShowFakeAd", &KoAdsManager::ShowFakeAd)
        .method("CloseFakeAd", &KoAdsManager::CloseFakeAd)
        .method("LoadInterstitialAdsTest", &KoAdsManager::LoadInterstitialAdsTest)
        .method("LoadRewardAdsTest", &KoAdsManager::LoadRewardAdsTest)
        .method("LoadBannerAdsTest", &KoAdsManager::LoadBannerAdsTest)
        .method("LoadInterstitial", &KoAdsManager::LoadInterstitial)
        .method("LoadRewarded", &KoAdsManager::LoadRewarded)
        .getter("IsAvailableRewardedAds", &KoAdsManager::IsAvailableRewardedAds);
}

}  // namespace bf
