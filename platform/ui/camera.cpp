// The cameras, their drawing order and their projection to the screen.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/engine_access.h"
#include "platform/core/world.h"
#include "platform/ui/camera.h"
#include "platform/ui/screen.h"

namespace bf {

namespace {
// The enabled cameras on active objects. The renderer and every camera-facing text ask for the
// main camera each frame, so it is found among these few rather than among all objects.
// Never destroyed: a camera of a world that outlives static destruction still leaves the list.
std::vector<Camera*>& LiveCameras() {
    static auto* cameras = new std::vector<Camera*>();
    return *cameras;
}
void Forget(Camera* c) {
    std::erase(LiveCameras(), c);
}
}  // namespace

Camera::~Camera() {
    Forget(this);
}

void Camera::OnEnable() {
    if (std::find(LiveCameras().begin(), LiveCameras().end(), this) == LiveCameras().end())
        LiveCameras().push_back(this);
}

void Camera::OnDisable() {
    Forget(this);
}

Camera* Camera::main() {
    World* w = World::Current();
    if (!w) return nullptr;
    Camera* tagged = nullptr;
    Camera* first = nullptr;
    for (Camera* c : LiveCameras()) {
        if (c->gameObject()->world() != w || !c->isActiveAndEnabled()) continue;
        const uint64_t order = EngineAccess::CreationOrder(*c);
        if (!first || order < EngineAccess::CreationOrder(*first)) first = c;
        if (c->CompareTag("MainCamera") && (!tagged || order < EngineAccess::CreationOrder(*tagged))) tagged = c;
    }
    return tagged ? tagged : first;
}

void Camera::AllCameras(std::vector<Camera*>& out) {
    out.clear();
    World* w = World::Current();
    if (!w) return;
    Camera* first = main();
    if (!first) return;
    out.push_back(first);
    for (Camera* c : LiveCameras())
        if (c != first && c->gameObject()->world() == w && c->isActiveAndEnabled()) out.push_back(c);
    std::sort(out.begin() + 1, out.end(), [](const Camera* a, const Camera* b) {
        if (a->depth != b->depth) return a->depth < b->depth;
        return EngineAccess::CreationOrder(*a) < EngineAccess::CreationOrder(*b);
    });
}

Rect Camera::pixelRect() const {
    const auto w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    return {rect.x * w, rect.y * h, rect.width * w, rect.height * h};
}

float Camera::aspect() const {
    const Rect r = pixelRect();
    // A rectangle without height has no shape; the screen's keeps the projection finite.
    if (r.height <= 0 || r.width <= 0)
        return static_cast<float>(Screen::width()) / static_cast<float>(Screen::height());
    return r.width / r.height;
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    const Transform* t = transform();
    Vector3 v = Quat::Inverse(t->rotation()) * (world - t->position());
    // A point in the camera's own plane has no projection; keep the result finite.
    float z = std::fabs(v.z) < 1e-6f ? std::copysign(1e-6f, v.z) : v.z;
    float ndcX = 0, ndcY = 0;
    if (orthographic) {
        const float size = std::max(std::fabs(orthographicSize), 1e-6f);
        ndcX = v.x / (size * aspect());
        ndcY = v.y / size;
    } else {
        float tanHalf = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
        ndcX = v.x / (z * tanHalf * aspect());
        ndcY = v.y / (z * tanHalf);
    }
    const Rect r = pixelRect();
    return {r.x + (ndcX + 1) * 0.5f * r.width, r.y + (ndcY + 1) * 0.5f * r.height, v.z};
}

void Camera::Bind(TypeBuilder<Camera>& t) {
    t.base<Behaviour>()
        .field("fieldOfView", &Camera::fieldOfView)
        .field("nearClipPlane", &Camera::nearClipPlane)
        .field("farClipPlane", &Camera::farClipPlane)
        .field("backgroundColor", &Camera::backgroundColor)
        .field("rect", &Camera::rect)
        .field("depth", &Camera::depth)
        .field("orthographic", &Camera::orthographic)
        .field("orthographicSize", &Camera::orthographicSize)
        .field("fog", &Camera::fog);
}

}  // namespace bf
