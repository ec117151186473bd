// A constant spin of a decoration about its own axes.
#pragma once
#include "platform/core/object.h"
#include "platform/core/registry.h"

namespace bf {

class MyRotation : public Behaviour {
public:
    // Degrees per second about the object's own x, y and z axes.
    float xRotation = 0;
    float yRotation = 0;
    float zRotation = 0;

    void Update() override;

    static void Bind(TypeBuilder<MyRotation>& t);
};

}  // namespace bf
