// The camera the world is seen through.
#pragma once
#include "platform/core/object.h"
#include "platform/core/registry.h"

namespace bf {

// A perspective camera looking along its object's forward (+z).
class Camera : public Behaviour {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};

    // The first enabled camera tagged "MainCamera", else the first enabled camera, else null
    // (first in creation order, of the current world).
    static Camera* main();
    ~Camera() override;
    void OnEnable() override;
    void OnDisable() override;
    float aspect() const;
    // Screen pixels (origin bottom-left); z is the distance in front of the camera, negative
    // behind it.
    Vector3 WorldToScreenPoint(const Vector3& world) const;

    static void Bind(TypeBuilder<Camera>& t);
};

}  // namespace bf
