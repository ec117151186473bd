// A developer's panel for trying the ads manager: buttons that load and show adverts and a label
// that tells whether a rewarded advert is ready.
#pragma once

#include "platform/core/object.h"
#include "platform/core/ref.h"

namespace bf {

class Button;
class Text;
template <class T>
class TypeBuilder;

class KoAdsTest : public Behaviour {
public:
    Ref<Button> loadInterButton;
    Ref<Button> showInterButton;
    Ref<Button> loadRewardButton;
    Ref<Button> showRewardButton;
    Ref<Button> loadBannerButton;
    Ref<Button> showBanner;
    Ref<Text> isAvailableInterstitialText;
    Ref<Text> isAvailableRewardedText;

    void Start() override;
    void Update() override;

    static void Bind(TypeBuilder<KoAdsTest>& t);
};

}  // namespace bf
