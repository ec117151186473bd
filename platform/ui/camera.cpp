// The perspective camera and its projection to the screen.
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

float Camera::aspect() const {
    return static_cast<float>(Screen::width()) / static_cast<float>(Screen::height());
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    const Transform* t = transform();
    Vector3 v = Quat::Inverse(t->rotation()) * (world - t->position());
    // A point in the camera's own plane has no projection; keep the result finite.
    float z = std::fabs(v.z) < 1e-6f ? std::copysign(1e-6f, v.z) : v.z;
    float tanHalf = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
    float ndcX = v.x / (z * tanHalf * aspect());
    float ndcY = v.y / (z * tanHalf);
    return {(ndcX + 1) * 0.5f * static_cast<float>(Screen::width()),
            (ndcY + 1) * 0.5f * static_cast<float>(Screen::height()), v.z};
}

void Camera::Bind(TypeBuilder<Camera>& t) {
    t.base<Behaviour>()
        .field("fieldOfView", &Camera::fieldOfView)
        .field("nearClipPlane", &Camera::nearClipPlane)
        .field("farClipPlane", &Camera::farClipPlane)
        .field("backgroundColor", &Camera::backgroundColor);
}

}  // namespace bf
