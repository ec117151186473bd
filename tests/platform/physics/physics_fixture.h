// A small world with physics for the physics tests, and a behaviour that writes down every
// trigger and collision report it receives.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/project.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"

namespace bf::test {

// Writes "receiver:Event:other" lines into a shared log.
class ContactLog : public Behaviour {
public:
    std::vector<std::string>* log = nullptr;
    std::vector<Collision> collisions;  // every collision enter, in order

    void OnTriggerEnter(Collider& other) override { Write("TriggerEnter", other); }
    void OnTriggerStay(Collider& other) override { Write("TriggerStay", other); }
    void OnTriggerExit(Collider& other) override { Write("TriggerExit", other); }
    void OnCollisionEnter(const Collision& c) override {
        collisions.push_back(c);
        Write("CollisionEnter", *c.collider);
    }
    void OnCollisionExit(const Collision& c) override { Write("CollisionExit", *c.collider); }

private:
    void Write(const char* what, const Collider& other) {
        if (log) log->push_back(gameObject()->name + ":" + what + ":" + other.gameObject()->name);
    }
};

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        World::SetCurrent(&world);
        RegisterPhysicsTypes();
        ProjectSettings settings;
        settings.layers.assign(32, "");
        settings.layers[0] = "Default";
        settings.layers[2] = "Ignore Raycast";
        settings.layers[4] = "Water";
        settings.layers[12] = "Terrain";
        settings.tags = {"Untagged", "Player"};
        savedProject = Project::Get();
        Project::Set(settings);
        physics = &Physics::Attach(world);
    }
    void TearDown() override {
        World::SetCurrent(nullptr);
        Project::Set(savedProject);
    }

    // `at` is in the parent's frame.
    GameObject* Make(const std::string& name, const Vector3& at, Transform* parent = nullptr) {
        GameObject* go = world.CreateObject(name, parent);
        go->transform()->localPosition = at;
        return go;
    }
    ContactLog* Listen(GameObject* go) {
        auto* l = go->AddComponent<ContactLog>();
        l->log = &log;
        return l;
    }
    SphereCollider* Sphere(GameObject* go, float radius, bool trigger = false) {
        auto* s = go->AddComponent<SphereCollider>();
        s->radius = radius;
        s->isTrigger = trigger;
        return s;
    }
    Rigidbody* Body(GameObject* go, bool kinematic, bool gravity = false) {
        auto* rb = go->AddComponent<Rigidbody>();
        rb->isKinematic = kinematic;
        rb->useGravity = gravity;
        return rb;
    }
    // A small island (400 m across, 65 samples a side) as the ground, on the Terrain layer.
    HeightfieldCollider* SmallIsland(const std::string& name) {
        IslandParams params;
        params.size = 400;
        params.resolution = 65;
        GameObject* go = Make(name, {0, 0, 0});
        go->layer = 12;
        auto* field = go->AddComponent<HeightfieldCollider>();
        field->SetIsland(params);
        return field;
    }
    // One frame with exactly one physics step.
    void Step() { world.Frame(Time::fixedDeltaTime); }
    std::vector<std::string> TakeLog() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }

    ProjectSettings savedProject;
    World world;
    PhysicsSystem* physics = nullptr;
    std::vector<std::string> log;
};

}  // namespace bf::test
