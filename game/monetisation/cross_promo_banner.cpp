/*
 * Downloads a list of games, picks one and puts its picture on a banner that leads to its store
 * page. Start decides whether this banner may show and Show launches the ShowBanner routine, which
 * does the work in order: wait, build the address, fetch and parse the list, pick, fetch the
 * picture, switch the canvas on. Any step that yields nothing ends the routine with the canvas
 * untouched. BtnBanner later opens the link that the routine left in bannerAppURL. The once-only
 * flag is shared by all banners of the process.
 */
#include "game/monetisation/cross_promo_banner.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/core/log.h"
#include "platform/core/project.h"
#include "platform/core/random.h"
#include "platform/core/registry.h"
#include "platform/render/texture.h"
#include "platform/services/services.h"
#include "platform/ui/ui.h"
#include "platform/web/web.h"

namespace bf {

bool CrossPromoData::isCrossShowed = false;

namespace {

// The search resumes after the inserted text, so a replacement that contains `what` is not
// expanded again. `what` must not be empty, since an empty text is found at every position.
void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

}  // namespace

bool ParseCrossGames(std::string_view text, std::vector<CrossPromoBanner::CrossGame>& out) {
    size_t start = 0;
    // The `<=` admits one last pass with an empty line when the text ends in a line break. For
    // "a;b\r\nc,d,e", 10 characters long, the first line ends at 3, the piece between CR and LF at
    // 4 is empty and skipped, and the last line runs from 5 to 10; start becomes 11 and the loop
    // ends.
    while (start <= text.size()) {
        const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        std::vector<std::string_view> fields;
        size_t from = 0;
        while (true) {
            const size_t cut = line.find_first_of(";,", from);
            fields.push_back(
                line.substr(from, cut == std::string_view::npos ? std::string_view::npos : cut - from));
            // Stopping at three fields drops the rest of the line: "p;id;9;x" gives p, id and 9.
            if (cut == std::string_view::npos || fields.size() == 3) break;
            from = cut + 1;
        }
        // Separators are what count, not content: "p;" passes with an empty second field, while
        // "p" alone ends the parsing.
        if (fields.size() < 2) return false;
        out.push_back({std::string(fields[0]), std::string(fields[1]),
                       fields.size() > 2 ? std::string(fields[2]) : ""});
    }
    return true;
}

void RemoveFirstBundle(std::vector<CrossPromoBanner::CrossGame>& games, std::string_view bundle) {
    auto it = std::find_if(games.begin(), games.end(), [&](const auto& g) { return g.bundle == bundle; });
    if (it != games.end()) games.erase(it);
}

std::string PromotionServer() {
    // A variable that is set but empty counts as not set, and the project setting is used instead.
    if (const char* env = std::getenv("BRINEFALL_PROMO_URL"); env && *env) return env;
    const Json& raw = Project::Get().raw;
    auto section = raw.find("promotion");
    // A missing section or key is an ordinary way to run without promotion and stays silent; only
    // a value of the wrong type is warned about.
    if (section == raw.end() || !section->is_object()) return {};
    auto server = section->find("server");
    if (server == section->end()) return {};
    if (!server->is_string()) {
        Log::Warning("project.json promotion.server: expected a text; no promotion server is used");
        return {};
    }
    return server->get<std::string>();
}

std::string CrossPromoBanner::CrossGame::GetUrl() const {
    return "market://details?id=" + bundle;
}

void CrossPromoBanner::Start() {
    bool mayShow = true;
    // Only banners with onceShow set or obey the flag. Of two such banners, the first sets it and
    // may show, and the second finds it set and may not; a banner without onceShow is never held
    // back. The flag is set even when showOnStart is off.
    if (CrossPromoData::isCrossShowed) {
        mayShow = !onceShow;
    } else if (onceShow) {
        CrossPromoData::isCrossShowed = true;
    }
    // When nothing shows at start, the delay becomes -1, which ShowBanner treats as its 0.15 s
    // default. A later call to Show therefore does not wait the configured time.
    if (showOnStart && mayShow)
        Show();
    else
        delay = -1;
}

void CrossPromoBanner::Show() {
    StartCoroutine("ShowBanner");
}

// May be null when no canvas is found; both callers check for that.
Canvas* CrossPromoBanner::CanvasBanner() const {
    return gameObject()->GetComponentInParent<Canvas>();
}

// Returns the second part of the package id. In "com.acme.game" the dots are at 3 and 8, so 8 - 3
// - 1 = 4 characters give "acme". In "com.acme" the second search finds nothing and the huge count
// is cut by substr at the end of the text, again "acme". An id without a dot gives an empty name.
std::string CrossPromoBanner::GetCompanyName() {
    const std::string& id = Project::Get().packageId;
    const size_t first = id.find('.');
    if (first == std::string::npos) return {};
    return id.substr(first + 1, id.find('.', first + 1) - first - 1);
}

// Clearing first keeps repeated shows from piling up entries. The own entry is removed only from a
// list that parsed to its end; after a false result the partial list is not for use.
bool CrossPromoBanner::Init(std::string_view txtFile) {
    tempBase.clear();
    const bool whole = ParseCrossGames(txtFile, tempBase);
    if (whole) RemoveThis();
    return whole;
}

void CrossPromoBanner::RemoveThis() {
    if (!removeThisApp) return;
    std::string own = Project::Get().packageId;
    // Only this app's id is lowered, so the list has to hold package ids in lower case to match.
    // The unsigned char parameter matters because tolower is undefined for negative values.
    std::transform(own.begin(), own.end(), own.begin(), [](unsigned char c) { return std::tolower(c); });
    RemoveFirstBundle(tempBase, own);
}

std::string CrossPromoBanner::ListAddress() const {
    const std::string server = PromotionServer();
    if (server.empty() || bannerServerURL.empty()) return {};
    std::string address = bannerServerURL;
    // With company "acme" and server "S", "{server}/{1}/{0}" becomes "S/android/acme". The server
    // goes in last, so a "{0}" inside its own text would stay as it is.
    ReplaceAll(address, "{0}", GetCompanyName());
    ReplaceAll(address, "{1}", kPlatform);
    ReplaceAll(address, "{server}", server);
    return address;
}

Routine CrossPromoBanner::ShowBanner() {
    co_await WaitForSeconds(delay > 0 ? delay : 0.15f);
    // Without a promotion server nothing is asked for and nothing shows.
    const std::string address = ListAddress();
    if (address.empty()) co_return;
    WebRequestOptions options;
    options.connectTimeout = connectTimeout;
    options.totalTimeout = downloadTimeout;
    options.maxBytes = kListBytes;
    WebRequest list = Web::Get(address, options);
    co_await list;
    if (list.text().empty()) co_return;
    // The list can be empty even after a good parse, when its one entry was this game; without
    // this check there would be nothing to pick from.
    if (!Init(list.text()) || tempBase.empty()) co_return;

    // The entry is copied because tempBase can be refilled by another run while this one waits for
    // the picture.
    const CrossGame game = tempBase[static_cast<size_t>(Random::Range(0, static_cast<int>(tempBase.size())))];
    // The same options serve both downloads: the time-outs stay and only the size limit rises,
    // from 64 KiB to 4 MiB.
    options.maxBytes = kPictureBytes;
    WebRequest picture = Web::Get(game.img, options);
    co_await picture;
    // A picture that cannot be had or decoded shows nothing: an empty banner would still open a
    // store page.
    if (!picture.ok()) co_return;
    // The 1 by 1 size is only a start; the sprite's rectangle is measured after LoadImage, from
    // the decoded picture.
    Texture2D texture(1, 1, TextureFormat::RGB24, false);
    std::string error;
    if (!texture.LoadImage(picture.bytes(), &error)) {
        Log::Infof("CrossPromoBanner: the picture from {} is not shown: {}", game.img, error);
        co_return;
    }
    if (uiBannerImg)
        uiBannerImg->sprite = SpriteMaker::Create(
            texture, {0, 0, static_cast<float>(texture.width()), static_cast<float>(texture.height())});
    // The canvas is switched on after the sprite is in place, and the link is set with no wait in
    // between, so the picture and the link belong to the same game.
    if (Canvas* canvas = CanvasBanner()) canvas->SetEnabled(true);
    bannerAppURL = game.GetUrl();
}

// Uses the link stored by ShowBanner. The canvas is only disabled, so a later Show can bring it
// back with another game.
void CrossPromoBanner::BtnBanner() {
    Log::Info("OPEN " + bannerAppURL);
    Services::OpenUrl(bannerAppURL);
    if (Canvas* canvas = CanvasBanner()) canvas->SetEnabled(false);
}

void CrossPromoBanner::CrossGame::Bind(TypeBuilder<CrossGame>& t) {
    t.field("img", &CrossGame::img).field("bundle", &CrossGame::bundle).field("iosId", &CrossGame::iosId);
}

// "ShowBanner" has to stay registered as a routine under this name, because Show starts it by
// text.
void CrossPromoBanner::Bind(TypeBuilder<CrossPromoBanner>& t) {
    t.base<Behaviour>()
        .field("showOnStart", &CrossPromoBanner::showOnStart)
        .field("onceShow", &CrossPromoBanner::onceShow)
        .field("delay", &CrossPromoBanner::delay)
        .field("removeThisApp", &CrossPromoBanner::removeThisApp)
        .field("bannerServerURL", &CrossPromoBanner::bannerServerURL)
        .field("bannerAppURL", &CrossPromoBanner::bannerAppURL)
        .field("uiBannerImg", &CrossPromoBanner::uiBannerImg)
        .field("tempBase", &CrossPromoBanner::tempBase)
        .field("connectTimeout", &CrossPromoBanner::connectTimeout)
        .field("downloadTimeout", &CrossPromoBanner::downloadTimeout)
        .method("Show", &CrossPromoBanner::Show)
        .method("BtnBanner", &CrossPromoBanner::BtnBanner)
        .routine("ShowBanner", &CrossPromoBanner::ShowBanner);
}

}  // namespace bf
