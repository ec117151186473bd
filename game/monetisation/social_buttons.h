// The share and privacy buttons of a screen: the privacy page of the store account this app is
// published under, chosen by the app's package id, and the Facebook and VK share pages with a
// link to this app's store page.
#pragma once
#include <string>

#include "platform/core/object.h"
#include "platform/core/ref.h"

namespace bf {

class Button;
template <class T>
class TypeBuilder;

namespace Wendrel::Utilites {

class KoSocialButtons : public Behaviour {
public:
    std::string title;
    std::string description;
    Ref<Button> facebookButton;
    Ref<Button> vkButton;
    Ref<Button> privacyButton;
    std::string bundle;

    static constexpr const char* ANDROID_URL_CONSTANT_PART = "https://play.google.com/store/apps/details?id=";

    // The package id prefixes of the five accounts, first match wins. Their privacy pages' hosts
    // are the project setting promotion.privacyHosts, in this order.
    static constexpr const char* kAccountPrefixes[5] = {"com.tarnwick", "com.fernhollow", "com.quillstone",
                                                        "com.mistvale", "com.embertide"};

    void Start() override;

    std::string GetPrivacyURL() const;
    std::string GetFacebookURL() const;
    std::string GetVkURL() const;
    void SetUpButton(Button* button, const std::string& url);

    static void Bind(TypeBuilder<KoSocialButtons>& t);
};

}  // namespace Wendrel::Utilites

}  // namespace bf
