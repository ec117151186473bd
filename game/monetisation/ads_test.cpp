/*
 * Connects a panel of buttons to the ads manager and shows rewarded readiness as text. Start hangs
 * one manager operation on each button, and Update rewrites the label every frame. The panel keeps
 * no advert state of its own: each click and each refresh goes through KoAdsManager.
 */
#include "game/monetisation/ads_test.h"

#include "game/monetisation/ads_manager.h"
#include "platform/core/registry.h"
#include "platform/ui/ui.h"

namespace bf {

namespace {
// The manager is looked up at click time: the panel may outlive a manager or come before one.
void Wire(const Ref<Button>& button, void (KoAdsManager::*operation)()) {
    // A button left unset is skipped, so a panel may carry only some of them. The lambda keeps
    // just the member pointer and reads Instance when clicked, so a manager must be live by then.
    if (button) button->onClick.Add([operation] { ((*KoAdsManager::Instance).*operation)(); });
}
}  // namespace

void KoAdsTest::Start() {
    Wire(loadInterButton, &KoAdsManager::LoadInterstitialAdsTest);
    Wire(showInterButton, &KoAdsManager::ShowInterstitial);
    Wire(loadRewardButton, &KoAdsManager::LoadRewardAdsTest);
    Wire(showRewardButton, &KoAdsManager::ShowRewarded);
    Wire(loadBannerButton, &KoAdsManager::LoadBannerAdsTest);
    // The field showBanner is a button, not a flag. Its click has an effect only when the
    // manager's isNeedBanner is set.
    Wire(showBanner, &KoAdsManager::ShowBanner);
}

// Readiness can change at any time as adverts load and are used up, so it is polled instead of
// stored. Without a label the manager is not asked at all.
void KoAdsTest::Update() {
    if (isAvailableRewardedText)
        isAvailableRewardedText->SetText(std::string("IsAvailableRew = ") +
                                         (KoAdsManager::IsAvailableRewarded() ? "True" : "False"));
}

void KoAdsTest::Bind(TypeBuilder<KoAdsTest>& t) {
    t.base<Behaviour>()
        .field("loadInterButton", &KoAdsTest::loadInterButton)
        .field("showInterButton", &KoAdsTest::showInterButton)
        .field("loadRewardButton", &KoAdsTest::loadRewardButton)
        .field("showRewardButton", &KoAdsTest::showRewardButton)
        .field("loadBannerButton", &KoAdsTest::loadBannerButton)
        .field("showBanner", &KoAdsTest::showBanner)
        .field("isAvailableInterstitialText", &KoAdsTest::isAvailableInterstitialText)
        .field("isAvailableRewardedText", &KoAdsTest::isAvailableRewardedText);
}

}  // namespace bf
