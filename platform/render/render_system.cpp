// Turns a world's scene and UI state into one renderer frame.
#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/ads/ad_sdk.h"
#include "platform/core/engine_access.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/render/components.h"
#include "platform/render/debug_draw.h"
#include "platform/render/renderer.h"
#include "platform/render/sprite_atlas.h"
#include "platform/ui/ui.h"

namespace bf {

namespace {

glm::vec4 ToVec4(const Color& c) {
    return {c.r, c.g, c.b, c.a};
}

// Alpha is dropped: the light and ambient colours that go through here have no use for it.
glm::vec3 ToVec3(const Color& c) {
    return {c.r, c.g, c.b};
}

// Together with VerticalOf this splits one nine-way anchor into two independent answers. The
// default branch stands for the three right-hand anchors, so UpperRight gives Right here and Top
// there.
render::TextAlign AlignOf(TextAnchor a) {
    switch (a) {
        case TextAnchor::UpperLeft:
        case TextAnchor::MiddleLeft:
        case TextAnchor::LowerLeft:
            return render::TextAlign::Left;
        case TextAnchor::UpperCenter:
        case TextAnchor::MiddleCenter:
        case TextAnchor::LowerCenter:
            return render::TextAlign::Center;
        default:
            return render::TextAlign::Right;
    }
}

render::VerticalAlign VerticalOf(TextAnchor a) {
    switch (a) {
        case TextAnchor::UpperLeft:
        case TextAnchor::UpperCenter:
        case TextAnchor::UpperRight:
            return render::VerticalAlign::Top;
        case TextAnchor::MiddleLeft:
        case TextAnchor::MiddleCenter:
        case TextAnchor::MiddleRight:
            return render::VerticalAlign::Middle;
        default:
            return render::VerticalAlign::Bottom;
    }
}

// An image that isn't Filled keeps the default fill, and its fill method, amount and origin are
// ignored even if they are set.
render::ImageFill FillOf(const Image& image) {
    render::ImageFill f;
    if (image.imageType != ImageType::Filled) return f;
    switch (image.fillMethod) {
        case FillMethod::Horizontal:
            f.method = render::FillMethod::Horizontal;
            break;
        case FillMethod::Vertical:
            f.method = render::FillMethod::Vertical;
            break;
        case FillMethod::Radial360:
            f.method = render::FillMethod::Radial360;
            break;
    }
    f.amount = image.fillAmount();
    f.origin = image.fillOrigin;
    f.clockwise = image.fillClockwise;
    return f;
}

// The object counts as being under itself, because the walk starts at its own transform. A null
// object gives false, which is how "nothing is pressed" falls through.
bool IsUnder(const GameObject* obj, const GameObject* ancestor) {
    for (const Transform* t = obj ? obj->transform() : nullptr; t; t = t->parent())
        if (t->gameObject() == ancestor) return true;
    return false;
}

// How much a control's look is darkened: not interactable, or held down by the pointer.
float ControlShade(const Graphic& g) {
    // The walk goes up from the graphic, and the first Selectable found decides the shade, so a
    // label inside a button darkens with the button. Controls further up are not consulted.
    for (const Transform* t = g.transform(); t; t = t->parent()) {
        // A canvas above the graphic ends the search before its own Selectable is looked at, so a
        // control outside that canvas can't shade what is inside it. A canvas on the graphic's own
        // object doesn't stop the walk.
        if (t->gameObject()->GetComponent<Canvas>() && t != g.transform()) break;
        const Selectable* s = t->gameObject()->GetComponent<Selectable>();
        if (!s) continue;
        // Tested before the press, so a disabled control stays at 0.5 even while the pointer holds
        // it.
        if (!s->IsInteractable()) return 0.5f;
        const EventSystem* es = EventSystem::current();
        // The pressed object may be a child of the control, such as its label, hence the ancestor
        // test instead of a plain comparison.
        if (es && IsUnder(es->pressedObject(), t->gameObject())) return 0.75f;
        return 1.0f;
    }
    return 1.0f;
}

}  // namespace

struct RenderSystem::Impl {
    World& world;
    render::Renderer& renderer;
    // Uploaded meshes by generator name and parameters, shared by every renderer that asks for the
    // same pair. Only successful uploads are stored.
    std::map<std::string, std::shared_ptr<render::GpuMesh>> meshes;
    std::unique_ptr<render::IconAtlas> atlas;
    std::shared_ptr<render::Texture> atlasTexture;
    // Set on the first lookup whatever its outcome, so a missing atlas is loaded and warned about
    // once, not for every sprite in every frame.
    bool atlasTried = false;
    // Textures of the atlases that shared materials draw with; null for one whose picture failed.
    std::map<std::shared_ptr<const TextureAtlas>, std::shared_ptr<render::Texture>> atlasTextures;
    // Textures of sprites made at run time, by their pixels; dropped once the pixels are gone.
    std::map<const SpritePixels*, std::pair<std::weak_ptr<const SpritePixels>, std::shared_ptr<render::Texture>>>
        pictures;
    // Scratch lists of non-owning pointers, refilled on each Render. They are members only to keep
    // their capacity; the pointers must not be relied on between frames.
    std::vector<Graphic*> graphics;
    std::vector<Camera*> cameras;
    // Reused for every text, so copying a label's text into a draw keeps its capacity.
    render::UiText uiText;
    render::WorldText worldText;
    // Reference pixels to the renderer's UI pixels (which may differ from window pixels).
    float pixelsPerWindowPixelX = 1, pixelsPerWindowPixelY = 1;

    Impl(World& w, render::Renderer& r) : world(w), renderer(r) {}

    // Finds the mesh in two steps: first the result remembered on the component, then the shared
    // map. Returns null when the mesh can't be made. The pointer is non-owning; the component and
    // the map hold the mesh.
    const render::GpuMesh* MeshFor(MeshRenderer& mr, const void* owner) {
        // The remembered result holds only for the same owner, generator and parameters. Changing
        // any of them rebuilds it, and the owner test keeps a mesh found by one render system from
        // being used by another with its own renderer.
        if (mr.meshOwner_ == owner && mr.meshGenerator_ == mr.generator && mr.meshParams_ == mr.params)
            return mr.meshFailed_ ? nullptr : mr.mesh_.get();
        mr.meshOwner_ = owner;
        mr.meshGenerator_ = mr.generator;
        mr.meshParams_ = mr.params;
        mr.mesh_.reset();
        // Marked as failed until the work is done, so the early return below leaves the failure
        // recorded. Later frames then return null at once, without generating again or repeating
        // the log line.
        mr.meshFailed_ = true;
        // The newline keeps the name and the dumped parameters apart, so the end of one can't run
        // into the start of the other and give two recipes the same key.
        const std::string key = mr.generator + "\n" + mr.params.dump();
        auto it = meshes.find(key);
        if (it != meshes.end()) {
            mr.mesh_ = it->second;
        } else {
            std::string error;
            render::MeshData data;
            if (mr.generator.empty())
                error = "no generator given";
            else
                data = render::GenerateMesh(mr.generator, mr.params, &error);
            std::shared_ptr<render::GpuMesh> mesh;
            // An error from either step leaves the mesh null, so one check below covers an empty
            // generator, a failed generation and a failed upload.
            if (error.empty()) mesh = render::GpuMesh::Upload(data, &error);
            if (!mesh) {
                Log::Errorf("MeshRenderer on {}: {}", mr.gameObject()->Path(), error);
                return nullptr;
            }
            meshes.emplace(key, mesh);
            mr.mesh_ = std::move(mesh);
        }
        mr.meshFailed_ = false;
        return mr.mesh_.get();
    }

    // The atlas texture and the uv of a sprite in it; false for no sprite or one not in the atlas.
    bool SpriteUv(const Sprite& sprite, glm::vec4& uv) {
        // On every false return uv is left as the caller had it, so a quad or billboard without an
        // icon keeps its default.
        if (sprite.name.empty()) return false;
        if (!atlasTried) {
            atlasTried = true;
            std::string error;
            atlas = render::IconAtlas::Load(render::IconAtlas::DefaultDirectory(), &error);
            if (atlas) atlasTexture = atlas->GetTexture(&error);
            if (!atlasTexture) Log::Warning("UI icons are drawn as plain rectangles: " + error);
        }
        // Covers both failures, an atlas that didn't load and one whose texture couldn't be made,
        // so the atlas pointer is safe to use below.
        if (!atlasTexture) return false;
        render::IconRect r;
        if (!atlas->Find(sprite.name, &r, nullptr)) return false;
        uv = r.uv;
        return true;
    }

    // The draw of a renderer with a shared material; false when it shows nothing (an empty picture
    // rectangle, or a texture that cannot be made: told once).
    bool FromSharedMaterial(const MeshRenderer& mr, render::Material& m) {
        const Material& shared = *mr.sharedMaterial;
        const Vector4 rect = mr.textureRect;
        // The rectangle holds two corners, not a corner and a size: {0, 0, 0.5, 1} is the left
        // half, while {0.5, 0, 0.5, 1} has no width and draws nothing. Written as a negation so
        // that NaN also counts as empty.
        if (!(rect.z > rect.x) || !(rect.w > rect.y)) return false;
        if (shared.atlas) {
            // The entry is created before loading and stays null if that fails, which is what
            // limits the error to one report. The key is an owning pointer, so the atlas outlives
            // its entry and its address can't be reused by another.
            auto [it, added] = atlasTextures.try_emplace(shared.atlas);
            if (added) {
                std::string error;
                render::Image picture;
                if (shared.atlas->ReadPicture(&picture, &error)) it->second = render::Texture::FromImage(picture, &error);
                if (!it->second) Log::Errorf("material \"{}\" is drawn as nothing: {}", shared.name, error);
            }
            if (!it->second) return false;
            m.texture = it->second;
            m.uvRect = {rect.x, rect.y, rect.z, rect.w};
        }
        // The renderer's colour tints the shared one, channel by channel. This and the lines below
        // replace what SubmitWorld has already filled in, while water, sky, sorting order and bend
        // stay the renderer's own.
        m.color = ToVec4(shared.color) * ToVec4(mr.color);
        m.transparent = shared.transparent;
        m.unlit = shared.unlit;
        m.doubleSided = shared.doubleSided;
        m.fog = shared.fog;
        return true;
    }

    // The texture of a sprite made at run time, uploaded on first use, and its uv.
    std::shared_ptr<render::Texture> PictureTexture(const Sprite& sprite, glm::vec4& uv) {
        const SpritePixels* p = sprite.pixels.get();
        if (!p || p->width <= 0 || p->height <= 0) return nullptr;
        // Must come before the lookup. The map is keyed by address, and new pixels may be
        // allocated where freed ones were; without this sweep they could be drawn with the old
        // picture's texture.
        std::erase_if(pictures, [](const auto& e) { return e.second.first.expired(); });
        auto it = pictures.find(p);
        if (it == pictures.end()) {
            std::string error;
            auto texture = render::Texture::FromRgba(p->width, p->height, p->rgba.data(), &error);
            if (!texture) Log::Warning("A picture made at run time cannot be drawn: " + error);
            // A null texture is stored too, so a picture that fails is warned about once. The weak
            // pointer lets the pixels die when their sprites do.
            it = pictures.emplace(p, std::make_pair(std::weak_ptr<const SpritePixels>(sprite.pixels), texture)).first;
        }
        if (!it->second.second) return nullptr;
        const float w = static_cast<float>(p->width), h = static_cast<float>(p->height);
        // The sprite's rectangle is in picture pixels and is divided down to fractions. In a
        // picture 64 wide, a rectangle from x 16 to 48 gives u from 0.25 to 0.75. The sizes were
        // checked to be positive above.
        uv = {sprite.rect.x / w, sprite.rect.y / h, sprite.rect.xMax() / w, sprite.rect.yMax() / h};
        return it->second.second;
    }

    // Relies on the two ratios that Render sets before the first UI draw of the frame.
    glm::vec2 ToPixels(Vector2 reference) const {
        Vector2 w = Screen::ReferenceToWindow(reference);
        return {w.x * pixelsPerWindowPixelX, w.y * pixelsPerWindowPixelY};
    }

    // For lengths such as text sizes, which need a single factor; the vertical ratio is the one
    // used. With a reference scale of 1.5 and a ratio of 2, a size of 20 becomes 60.
    float PixelsPerReference() const { return Screen::referenceScale() * pixelsPerWindowPixelY; }

    // A rectangle in reference pixels (x, y its bottom-left corner) as UI pixels.
    render::Rect RectToPixels(float x, float y, float width, float height) const {
        // Reference y grows upwards and UI y downwards, so the top-left corner comes from y +
        // height. Starting from y instead would turn the height negative.
        glm::vec2 topLeft = ToPixels({x, y + height});
        glm::vec2 bottomRight = ToPixels({x + width, y});
        return {topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y};
    }

    // Rebuilds a possibly rotated rectangle as an upright one plus an angle. Width and height are
    // the lengths of the bottom and left edges, and the centre is the middle of a diagonal, which
    // rotation doesn't move.
    void DrawGraphic(Graphic& g) {
        const RectTransform* rt = g.rectTransform();
        if (!rt) return;
        auto corners = rt->GetWorldCorners();  // bottom-left, top-left, top-right, bottom-right
        glm::vec2 bl = ToPixels(corners[0]), tl = ToPixels(corners[1]), br = ToPixels(corners[3]);
        const float w = glm::length(br - bl), h = glm::length(bl - tl);
        const glm::vec2 centre = (tl + br) * 0.5f;
        const render::Rect rect{centre.x - w * 0.5f, centre.y - h * 0.5f, w, h};
        // The angle of the bottom edge in UI pixels, where y points down. An edge from (100, 200)
        // to (100, 300) gives 90 degrees; an unrotated one gives 0.
        const float turn = glm::degrees(std::atan2(br.y - bl.y, br.x - bl.x));
        glm::vec4 colour = ToVec4(g.color);
        const float shade = ControlShade(g);
        // Only the colour is darkened. Alpha is kept, so a disabled control doesn't turn more
        // see-through.
        colour = glm::vec4(glm::vec3(colour) * shade, colour.a);
        if (auto* image = dynamic_cast<Image*>(&g)) {
            render::UiQuad q;
            q.rect = rect;
            q.color = colour;
            q.fill = FillOf(*image);
            q.rotationDegrees = turn;
            // Pixels made at run time win over an atlas icon of the same sprite. If neither is
            // found, the quad has no texture and is drawn as a plain coloured rectangle.
            if (auto picture = PictureTexture(image->sprite, q.uv))
                q.texture = std::move(picture);
            else if (SpriteUv(image->sprite, q.uv))
                q.texture = atlasTexture;
            if (image->imageType == ImageType::Filled && q.fill.amount <= 0) return;
            renderer.DrawUiQuad(q);
        } else if (auto* text = dynamic_cast<Text*>(&g)) {
            if (text->text().empty()) return;
            render::UiText& t = uiText;
            t.text = text->text();
            t.rect = rect;
            t.size = static_cast<float>(text->fontSize) * PixelsPerReference();
            t.color = colour;
            t.align = AlignOf(text->alignment);
            t.vertical = VerticalOf(text->alignment);
            t.wrap = true;
            renderer.DrawUiText(t);
        }
    }

    // Everything drawn in the world, culled for the view of `f`.
    void SubmitWorld(const render::FrameSettings& f) {
        for (const auto& obj : world.objects()) {
            // The same checks run for each view, so an object about to be destroyed, hidden or
            // inactive is left out of every camera.
            if (EngineAccess::DestroyPending(*obj) || EngineAccess::Hidden(*obj) || !obj->activeInHierarchy())
                continue;
            for (const auto& c : obj->components()) {
                auto* b = dynamic_cast<Behaviour*>(c.get());
                if (!b || !b->enabled()) continue;
                const Transform* t = obj->transform();
                if (auto* mr = dynamic_cast<MeshRenderer*>(b)) {
                    const render::GpuMesh* mesh = MeshFor(*mr, this);
                    if (!mesh) continue;
                    render::Material m;
                    m.color = ToVec4(mr->color);
                    m.transparent = mr->transparent;
                    m.water = mr->water;
                    m.unlit = mr->unlit;
                    m.sky = mr->sky;
                    m.doubleSided = mr->doubleSided;
                    m.fog = mr->fog;
                    m.sortingOrder = mr->sortingOrder;
                    m.bend.amplitude = mr->bendAmplitude;
                    m.bend.axis = mr->bendAxis;
                    m.bend.phaseDegrees = mr->bendPhase;
                    // Has to follow the assignments above, since it overwrites some of them. False
                    // means there is nothing to show, so the renderer is skipped.
                    if (mr->sharedMaterial && !FromSharedMaterial(*mr, m)) continue;
                    glm::mat4 model = t->localToWorldMatrix();
                    // The sky is centred on the viewer, so moving never brings it closer. The
                    // object's own position and rotation are dropped and only its scale is kept.
                    // Because the view position differs by camera, the matrix is made anew for
                    // each view.
                    if (mr->sky)
                        model = glm::scale(glm::translate(glm::mat4(1.0f), f.viewPosition), t->lossyScale());
                    renderer.Submit(*mesh, model, m);
                } else if (auto* tm = dynamic_cast<TextMesh*>(b)) {
                    if (tm->text.empty()) continue;
                    render::WorldText& w = worldText;
                    w.text = tm->text;
                    w.position = t->position();
                    w.lineHeight = tm->characterSize * t->lossyScale().y;
                    w.color = ToVec4(tm->color);
                    w.align = AlignOf(tm->anchor);
                    w.sortingOrder = tm->sortingOrder;
                    renderer.SubmitWorldText(w);
                } else if (auto* sr = dynamic_cast<SpriteRenderer*>(b)) {
                    if (sr->sprite.empty()) continue;
                    render::Billboard bb;
                    bb.position = t->position();
                    const Vector3 scale = t->lossyScale();
                    // A hundred sprite pixels make one world unit: 256 pixels at a scale of 0.5
                    // come out 1.28 units wide.
                    bb.size = {sr->sprite.rect.width / 100.0f * scale.x,
                               sr->sprite.rect.height / 100.0f * scale.y};
                    bb.color = ToVec4(sr->color);
                    bb.sortingOrder = sr->sortingOrder;
                    if (SpriteUv(sr->sprite, bb.uv)) bb.texture = atlasTexture;
                    // Mirrors the picture by exchanging its left and right u, leaving position and
                    // size alone. Done after SpriteUv, which would otherwise overwrite the swap.
                    if (sr->flipX) std::swap(bb.uv.x, bb.uv.z);
                    renderer.SubmitBillboard(bb);
                }
            }
        }
    }

    void DrawBanner(const AdBanner& b) {
        if (!b.visible) return;
        const Vector2 screen = Screen::referenceSize();
        constexpr float kW = 320, kH = 50;
        // The anchor's number is read as a cell in a 3 by 3 grid, row by row from the top left.
        // Value 7 gives column 1 and row 2, the bottom centre: on a screen 1920 wide, x is 800 and
        // y is 0. Reordering the enum would move the banners.
        const int col = static_cast<int>(b.anchor) % 3, row = static_cast<int>(b.anchor) / 3;
        const float x = col == 0 ? 0 : col == 1 ? (screen.x - kW) * 0.5f : screen.x - kW;
        const float y = row == 0 ? screen.y - kH : row == 1 ? (screen.y - kH) * 0.5f : 0;
        render::UiQuad q;
        q.rect = RectToPixels(x, y, kW, kH);
        // A fully transparent background counts as not set and gets a light grey.
        q.color = b.background.a > 0 ? ToVec4(b.background) : glm::vec4{0.95f, 0.95f, 0.95f, 1.0f};
        renderer.DrawUiQuad(q);
        const glm::vec3 bg = glm::vec3(q.color);
        // The channels add up to at most 3 for ordinary colours, so 1.5 is the midpoint. The
        // default grey sums to 2.85 and gets dark text.
        const bool dark = (bg.r + bg.g + bg.b) < 1.5f;
        render::UiText t;
        t.text = "Advertisement";
        t.rect = q.rect;
        t.size = 20 * PixelsPerReference();
        t.color = dark ? glm::vec4{1, 1, 1, 1} : glm::vec4{0.1f, 0.1f, 0.1f, 1};
        t.align = render::TextAlign::Center;
        t.vertical = render::VerticalAlign::Middle;
        renderer.DrawUiText(t);
    }

    // Laid out in reference pixels and painted back to front: the backdrop hides the game and its
    // UI, then come the texts, and the close button last.
    void DrawHouseAdvert(const HouseAdvert& ad) {
        const Vector2 screen = Screen::referenceSize();
        render::UiQuad backdrop;
        backdrop.rect = RectToPixels(0, 0, screen.x, screen.y);
        backdrop.color = {0.04f, 0.12f, 0.22f, 0.96f};
        renderer.DrawUiQuad(backdrop);
        render::UiText title;
        title.text = ad.title;
        title.rect = RectToPixels(0, screen.y * 0.5f, screen.x, 120);
        title.size = 72 * PixelsPerReference();
        title.align = render::TextAlign::Center;
        title.vertical = render::VerticalAlign::Middle;
        renderer.DrawUiText(title);
        // Copied from the title to take over its centring; the text, rectangle, size and colour
        // are then replaced.
        render::UiText kind = title;
        kind.text = "Advert";
        if (ad.format == AdFormat::Rewarded) {
            // The reward comes only after the advert has been open long enough: say how long.
            const double left = AdSdk::simulation().rewardAfter - (Time::unscaledTimeAsDouble - ad.shownAt);
            kind.text = left > 0 ? fmt::format("Reward in {} s", static_cast<int>(std::ceil(left)))
                                 : std::string("Reward earned: close the advert to collect it");
        }
        // Starts 70 below the middle and is 60 high, which leaves a gap of 10 under the title's
        // box.
        kind.rect = RectToPixels(0, screen.y * 0.5f - 70, screen.x, 60);
        kind.size = 32 * PixelsPerReference();
        kind.color = {0.8f, 0.9f, 1.0f, 1.0f};
        renderer.DrawUiText(kind);
        const AdRect& c = ad.closeButton;
        render::UiQuad close;
        // Drawn from the advert's own rectangle, so the button appears where the ad SDK says it
        // is.
        close.rect = RectToPixels(c.x, c.y, c.width, c.height);
        close.color = {0.9f, 0.9f, 0.9f, 1.0f};
        renderer.DrawUiQuad(close);
        render::UiText cross;
        cross.text = "X";
        cross.rect = close.rect;
        cross.size = c.height * 0.6f * PixelsPerReference();
        cross.color = {0.1f, 0.1f, 0.1f, 1.0f};
        cross.align = render::TextAlign::Center;
        cross.vertical = render::VerticalAlign::Middle;
        renderer.DrawUiText(cross);
    }
};

RenderSystem::RenderSystem(World& world, render::Renderer& renderer)
    : impl_(std::make_unique<Impl>(world, renderer)) {}

// Defined here, where Impl is complete, because the unique_ptr has to be able to delete it.
RenderSystem::~RenderSystem() = default;

// Counts distinct generator and parameter pairs that were uploaded, not renderers: ten renderers
// sharing one recipe add one.
size_t RenderSystem::CachedMeshCount() const {
    return impl_->meshes.size();
}

void RenderSystem::Render() {
    Impl& s = *impl_;
    render::Renderer& r = s.renderer;
    // Copied before the new frame begins, so the developer overlay shows the totals of the
    // previous frame and not of one still being built.
    const render::DrawStats lastStats = r.Stats();

    render::FrameSettings f;
    f.clearColor = ToVec4(RenderSettings::clearColor);
    f.lightDirection = RenderSettings::lightDirection;
    f.lightColor = ToVec3(RenderSettings::lightColor);
    f.ambientColor = ToVec3(RenderSettings::ambientLight);
    f.fog = RenderSettings::fog;
    f.fogColor = ToVec4(RenderSettings::fogColor);
    f.fogDensity = RenderSettings::fogDensity;
    f.time = Time::time;

    // The screen effects are frame settings, so they are known before the frame begins.
    ScreenEffect::ApplyAll(s.world, f);

    // The main camera's view under the canvases, then one more view for every other camera over
    // them (a map over the HUD), each a walk over the scene with its own culling; the ad SDK's
    // banners and advert lie over everything.
    Camera::AllCameras(s.cameras);
    // Runs at least once even without a camera, so the frame is still begun and the canvases are
    // drawn, using the default view in the settings. Each view starts from a fresh copy of f, so
    // one camera's values can't leak into the next.
    for (size_t i = 0; i < std::max<size_t>(s.cameras.size(), 1); ++i) {
        render::FrameSettings v = f;
        if (i < s.cameras.size()) {
            const Camera& cam = *s.cameras[i];
            v.viewPosition = cam.transform()->position();
            v.viewRotation = cam.transform()->rotation();
            v.fovDegrees = cam.fieldOfView;
            v.nearPlane = cam.nearClipPlane;
            v.farPlane = cam.farClipPlane;
            v.orthographic = cam.orthographic;
            v.orthographicSize = cam.orthographicSize;
            v.viewport = {cam.rect.x, cam.rect.y, cam.rect.width, cam.rect.height};
            // Fog needs both the scene and the camera to want it; a camera can switch it off but
            // not on.
            v.fog = f.fog && cam.fog;
        }
        // The first camera in the list is the main one. Only this pass begins the frame and draws
        // debug lines and canvases; the continue below keeps it from opening a second view.
        if (i == 0) {
            r.BeginFrame(v);
            s.SubmitWorld(v);
            for (const DebugLine& l : DebugDraw::Lines())
                r.SubmitLine(l.from, l.to, ToVec4(l.color));
            // Set before any graphic is drawn, since ToPixels reads both ratios, and the banners
            // and advert after the loop use them too. A renderer 2560 wide in a window of 1280
            // gives 2. The max avoids dividing by zero when the window has no size.
            s.pixelsPerWindowPixelX =
                static_cast<float>(r.Width()) / static_cast<float>(std::max(1, Screen::width()));
            s.pixelsPerWindowPixelY =
                static_cast<float>(r.Height()) / static_cast<float>(std::max(1, Screen::height()));
            UI::GraphicsInDrawOrder(s.world, s.graphics);
            for (Graphic* g : s.graphics)
                s.DrawGraphic(*g);
            continue;
        }
        // Further views clear to their camera's own background, while the first one uses the
        // colour from RenderSettings.
        v.clearColor = ToVec4(s.cameras[i]->backgroundColor);
        // Switched off because the copied settings may carry it from the screen effects, and it
        // belongs to the main view only.
        v.underwaterEffect = false;
        r.NextView(v);
        s.SubmitWorld(v);
    }

    // After the loop, so that banners cover every camera's view, including those drawn over the
    // canvases. The advert follows and covers the banners as well.
    AdSdk::ForEachBanner([&](const AdBanner& b) { s.DrawBanner(b); });
    if (AdSdk::houseAdvert().showing) s.DrawHouseAdvert(AdSdk::houseAdvert());

    if (developerOverlay) {
        // Top centre: the HUD keeps its bars at the left and its gold and pause at the right.
        const float left = std::floor((static_cast<float>(r.Width()) - 330.0f) * 0.5f);
        render::UiQuad panel;
        panel.rect = {left, 8, 330, 64};
        panel.color = {0, 0, 0, 0.6f};
        r.DrawUiQuad(panel);
        render::UiText t;
        t.text = fmt::format("{:.2f} ms\n{} draw calls, {} triangles", frameSeconds_ * 1000.0,
                             lastStats.drawCalls, lastStats.triangles);
        t.rect = {left + 8, 12, 320, 60};
        t.size = 22;
        t.color = {1.0f, 1.0f, 0.6f, 1.0f};
        r.DrawUiText(t);
    }
    // Closes the frame begun in the first pass of the loop; everything above must be submitted
    // before this call.
    r.EndFrame();
}

}  // namespace bf
