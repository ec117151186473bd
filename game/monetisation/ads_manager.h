// The game's one gateway to advertising: starts the ad SDK, keeps one interstitial and one
// rewarded advert loaded, shows them and the banner on request, and reports what became of a
// shown advert through three static events. In debug mode an in-game panel stands in for adverts.
#pragma once
#include <string>

#include "platform/ads/ad_sdk.h"
#include "platform/core/event.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"

namespace bf {

class Button;
class Text;
template <class T>
class TypeBuilder;

class KoAdsManager : public Behaviour {
public:
    bool isDebugAds = false;
    bool isNeedBanner = false;
    std::string interstitialId;
    std::string rewardedId;
    std::string bannerId;
    AdBannerAnchor bannerType = AdBannerAnchor::BottomCentre;
    bool isUsedAdSdk = false;

    static Ref<KoAdsManager> Instance;

    // The fake-ad panel, found among the children at creation.
    Ref<GameObject> adCanvasGO;
    Ref<Button> fakeAdevertButton;
    Ref<Text> fakeAdevertText;

    static Event<> IncentivizedComplited;
    static Event<> IncentivizedIncomplited;
    static Event<> InterstitialCompleted;

    static bool IsAvailableRewarded();
    bool IsAvailableRewardedAds() const;
    static bool IsAvailableInterstitial() { return true; }
    bool IsAvailableInterstitialAds() const { return true; }

    void ShowInterstitial();
    void ShowRewarded();
    void ShowBanner();
    void CreateBanner();
    void HideBanner();
    void ShowFakeAd(std::string message);
    void CloseFakeAd();
    void LoadInterstitialAdsTest();
    void LoadRewardAdsTest();
    void LoadBannerAdsTest() {}

    void InitAdSdk();
    void InitializeInterstitial();
    void InitializeRewarded();
    void LoadInterstitial();
    void LoadRewarded();

    // The SDK's callbacks. The ad-unit id, error code and reward are not looked at.
    void OnInterstitialLoadedEvent(const std::string& adUnitId);
    void OnInterstitialFailedEvent(const std::string& adUnitId, int errorCode);
    void InterstitialFailedToDisplayEvent(const std::string& adUnitId, int errorCode);
    void OnInterstitialDismissedEvent(const std::string& adUnitId);
    void OnRewardedAdLoadedEvent(const std::string& adUnitId);
    void OnRewardedAdFailedEvent(const std::string& adUnitId, int errorCode);
    void OnRewardedAdFailedToDisplayEvent(const std::string& adUnitId, int errorCode);
    void OnRewardedAdDisplayedEvent(const std::string& adUnitId);
    void OnRewardedAdDismissedEvent(const std::string& adUnitId);
    void OnRewardedAdReceivedRewardEvent(const std::string& adUnitId, const std::string& label, int amount);

    void Awake() override;
    void Start() override;

    // Forgets the live manager and every listener of the three events (tests, between cases).
    static void ResetStatics();

    static void Bind(TypeBuilder<KoAdsManager>& t);
};

}  // namespace bf
