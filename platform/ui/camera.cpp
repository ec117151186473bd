// The perspective camera and its projection to the screen.
#include <cmath>

#include "platform/core/world.h"
#include "platform/ui/ui.h"

namespace bf {

Camera* Camera::main() {
    World* w = World::Current();
    if (!w) return nullptr;
    Camera* first = nullptr;
    for (Camera* c : w->FindObjectsOfType<Camera>()) {
        if (!c->enabled()) continue;
        if (c->CompareTag("MainCamera")) return c;
        if (!first) first = c;
    }
    return first;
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
