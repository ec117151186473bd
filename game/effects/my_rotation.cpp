/*
 * Turns the object every frame by its three rates times the frame's duration, so the spin does not
 * depend on the frame rate.
 */
#include "game/effects/my_rotation.h"

#include "platform/core/time.h"

namespace bf {

void MyRotation::Update() {
    transform()->Rotate(Vector3{xRotation, yRotation, zRotation} * Time::deltaTime);
}

void MyRotation::Bind(TypeBuilder<MyRotation>& t) {
    t.base<Behaviour>()
        .field("xRotation", &MyRotation::xRotation)
        .field("yRotation", &MyRotation::yRotation)
        .field("zRotation", &MyRotation::zRotation);
}

}  // namespace bf
