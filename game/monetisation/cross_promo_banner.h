// The cross-promotion banner: a list of the maker's other games downloaded from the promotion
// server, this game's own entry dropped, one entry picked at random and its picture shown on an
// image inside a canvas switched on for it; a tap opens the picked game's store page and switches
// the canvas off again.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"

namespace bf {

class Canvas;
class Image;
template <class T>
class TypeBuilder;

class CrossPromoBanner : public Behaviour {
public:
    // One game of the list.
    class CrossGame {
    public:
        std::string img;     // address of the banner picture
        std::string bundle;  // the game's Android package id
        std::string iosId;   // empty when the line has no third field
        bool operator==(const CrossGame&) const = default;

        // "market://details?id=" followed by `bundle`.
        std::string GetUrl() const;

        static void Bind(TypeBuilder<CrossGame>& t);
    };

    bool showOnStart = false;
    bool onceShow = false;
    float delay = 0;  // seconds before the list is asked for; 0 or less: 0.15 s
    bool removeThisApp = false;
    // The list's address as a format string: {0} the company name, {1} the platform, and {server}
    // the promotion server of the project settings (see PromotionServer).
    std::string bannerServerURL;
    std::string bannerAppURL;
    Ref<Image> uiBannerImg;
    std::vector<CrossGame> tempBase;
    // Time-outs of each download, seconds.
    float connectTimeout = 10;
    float downloadTimeout = 30;

    // The largest answers taken; a longer one fails its download.
    static constexpr size_t kListBytes = 64 * 1024;
    static constexpr size_t kPictureBytes = 4 * 1024 * 1024;
    static constexpr const char* kPlatform = "android";

    void Start() override;

    void Show();
    void BtnBanner();
    Canvas* CanvasBanner() const;
    static std::string GetCompanyName();
    // Parses a downloaded list into `tempBase`, then RemoveThis. False when a line has fewer than
    // two fields: parsing stopped there.
    bool Init(std::string_view txtFile);
    void RemoveThis();
    // The address of the list: `bannerServerURL` filled in; empty when no server is set.
    std::string ListAddress() const;

    Routine ShowBanner();

    static void Bind(TypeBuilder<CrossPromoBanner>& t);
};

// Process-wide: set once a banner with `onceShow` has started; never saved.
struct CrossPromoData {
    static bool isCrossShowed;
};

// The list format: lines end at CR or LF (empty pieces skipped; a line of blanks is not empty),
// fields split at every ';' and ',' and kept as they are; field 1 the picture, 2 the package id, 3
// the iOS id, further fields ignored. Appends one entry per line to `out`; false at the first
// non-empty line with fewer than two fields, after the entries before it.
bool ParseCrossGames(std::string_view text, std::vector<CrossPromoBanner::CrossGame>& out);

// Drops the first entry whose package id equals `bundle` exactly; at most one.
void RemoveFirstBundle(std::vector<CrossPromoBanner::CrossGame>& games, std::string_view bundle);

// The promotion server of this run: BRINEFALL_PROMO_URL when set, else the project setting
// promotion.server; empty when neither names one.
std::string PromotionServer();

}  // namespace bf
