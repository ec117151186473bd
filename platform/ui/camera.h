// The cameras the world is seen through.
#pragma once
#include <vector>

#include "platform/core/object.h"
#include "platform/core/registry.h"
#include "platform/ui/screen.h"

namespace bf {

// A camera looking along its object's forward (+z), in perspective or with a parallel projection.
// The main camera draws first; every other enabled camera draws after it, over it, into its own
// rectangle of the screen (a map, a mirror), clearing that rectangle to its background colour.
class Camera : public Behaviour {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    // Where cameras other than the main one clear their rectangle to.
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
    // Where on the screen the camera draws, in fractions of the screen from its bottom-left
    // corner; the part outside the screen is left out.
    Rect rect{0, 0, 1, 1};
    // Among the cameras drawn after the main one: lower first (then in creation order).
    float depth = 0;
    // A parallel projection that shows `orthographicSize` world units above and below the
    // middle of the view (a map seen from above), instead of the perspective.
    bool orthographic = false;
    float orthographicSize = 5;
    // Whether the scene's fog reaches this camera's view; a view from high above drowns in it.
    bool fog = true;

    // The first enabled camera tagged "MainCamera", else the first enabled camera, else null
    // (first in creation order, of the current world).
    static Camera* main();
    // Every enabled camera on an active object of the current world, in drawing order: the main
    // camera, then the others by depth and creation order. `out` is cleared first.
    static void AllCameras(std::vector<Camera*>& out);
    ~Camera() override;
    void OnEnable() override;
    void OnDisable() override;
    // Width over height of the camera's rectangle on the screen.
    float aspect() const;
    // The camera's rectangle in screen pixels (origin bottom-left).
    Rect pixelRect() const;
    // Screen pixels (origin bottom-left); z is the distance in front of the camera, negative
    // behind it.
    Vector3 WorldToScreenPoint(const Vector3& world) const;

    static void Bind(TypeBuilder<Camera>& t);
};

}  // namespace bf
