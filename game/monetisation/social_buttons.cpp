/*
 * Gives three buttons their web addresses when the screen starts. Start reads the app's package
 * id, builds the privacy, Facebook and VK addresses from it, and SetUpButton ties each to a click
 * that opens it. The addresses are worked out once, so later changes to the title, description or
 * bundle do not reach buttons already set up.
 */
#include "game/monetisation/social_buttons.h"

#include "platform/core/log.h"
#include "platform/core/project.h"
#include "platform/core/registry.h"
#include "platform/services/services.h"
#include "platform/ui/ui.h"

namespace bf::Wendrel::Utilites {

namespace {

// The privacy page's host of account `index` (0 to 4) from the project settings; empty, with a
// warning, when the settings name none.
std::string PrivacyHost(size_t index) {
    const Json& raw = Project::Get().raw;
    auto section = raw.find("promotion");
    if (section != raw.end() && section->is_object()) {
        auto hosts = section->find("privacyHosts");
        // The order of the tests matters: the index is checked before the element is read, and its
        // type before its text is taken. An entry that fails any of them ends in the warning
        // below.
        if (hosts != section->end() && hosts->is_array() && index < hosts->size() &&
            (*hosts)[index].is_string() && !(*hosts)[index].get_ref<const std::string&>().empty())
            return (*hosts)[index].get<std::string>();
    }
    // The account is counted from one for the reader, so index 0 is reported as account 1.
    Log::Warningf("project.json promotion.privacyHosts[{}]: no host for the privacy page of account {}",
                  index, index + 1);
    return {};
}

}  // namespace

void KoSocialButtons::Start() {
    // Must come first, since all three address builders read bundle. Any value bound from the
    // scene is replaced here.
    bundle = Project::Get().packageId;
    SetUpButton(privacyButton.get(), GetPrivacyURL());
    SetUpButton(facebookButton.get(), GetFacebookURL());
    SetUpButton(vkButton.get(), GetVkURL());
}

// The matching prefix's position also picks the host: "com.quillstone.game" passes over two
// prefixes, matches at index 2 and takes privacyHosts[2]. If that host is missing the result is
// empty and no other account is tried.
std::string KoSocialButtons::GetPrivacyURL() const {
    for (size_t i = 0; i < std::size(kAccountPrefixes); ++i) {
        if (!bundle.starts_with(kAccountPrefixes[i])) continue;
        const std::string host = PrivacyHost(i);
        return host.empty() ? std::string() : "http://" + host + "/privacy/";
    }
    Log::Error("Wendrel.Utilites.KoSocialButtons: Unknown account");
    return {};
}

std::string KoSocialButtons::GetFacebookURL() const {
    // The brackets are needed: the constant is a plain character pointer and must join the
    // std::string first, as two such pointers cannot be added.
    return "http://m.facebook.com/sharer.php?u=" + (ANDROID_URL_CONSTANT_PART + bundle);
}

std::string KoSocialButtons::GetVkURL() const {
    std::string url = "http://vk.com/share.php?url=" + (ANDROID_URL_CONSTANT_PART + bundle);
    // Title and description are optional, and an empty one leaves its parameter out of the
    // address.
    if (!title.empty()) url += "&title=" + title;
    if (!description.empty()) url += "&description=" + description;
    return url;
}

void KoSocialButtons::SetUpButton(Button* button, const std::string& url) {
    if (!button) {
        Log::Errorf("KoSocialButtons on {}: a button is missing; the address {} has nowhere to go",
                    gameObject()->Path(), url);
        return;
    }
    // The lambda holds its own copy of the address, because the reference points to a temporary in
    // Start that is gone by the time of a click.
    button->onClick.Add(this, [url] { Services::OpenUrl(url); });
}

void KoSocialButtons::Bind(TypeBuilder<KoSocialButtons>& t) {
    t.base<Behaviour>()
        .field("title", &KoSocialButtons::title)
        .field("description", &KoSocialButtons::description)
        .field("facebookButton", &KoSocialButtons::facebookButton)
        .field("vkButton", &KoSocialButtons::vkButton)
        .field("privacyButton", &KoSocialButtons::privacyButton)
        .field("bundle", &KoSocialButtons::bundle);
}

}  // namespace bf::Wendrel::Utilites
