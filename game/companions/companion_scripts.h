// Small components the level puts on and beside its dolphins, next to the companion behaviour:
// `allyScript` gives a baby its full scale at start and pushes an animal away from the companions
// it bumps into; `neutralToAlly` hides the take-as-companion button when dolphins leave its range;
// `AllayManager` marks the level's companion set-up and does nothing while the game runs. Nothing
// calls them: the engine's callbacks alone drive them.
#pragma once

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"

namespace bf {

class allyScript : public Behaviour {
public:
    // The player's child: its own scale is thrown away at start.
    bool iAmYourChild = false;
    // Set at start: the object named "Player", and where this one was.
    Ref<GameObject> pl;
    Vector3 startPos{0, 0, 0};

    void Start() override;
    // A bump into an object tagged "ally" pushes this one's body back along the contact, as a
    // force over the next step.
    void OnCollisionEnter(const Collision& collision) override;

    static void Bind(TypeBuilder<allyScript>& t);
};

// Its sphere trigger volume (on the same object) is its range; `timer` holds that volume off for
// the first seconds of game time.
class neutralToAlly : public Behaviour {
public:
    Ref<GameObject> btnGetAlly;
    // Only ever cleared here.
    Ref<GameObject> ally;
    Ref<GameObject> allyLover;
    Ref<GameObject> misObj;
    float timer = 0;

    void Update() override;
    // A volume tagged "neutral", "ally" or "misGiver" leaving: the button goes.
    void OnTriggerExit(Collider& other) override;

    static void Bind(TypeBuilder<neutralToAlly>& t);
};

class AllayManager : public Behaviour {
public:
    void Start() override {}
    void Update() override {}

    static void Bind(TypeBuilder<AllayManager>& t);
};

// Registers the three.
void RegisterCompanionScriptTypes();

}  // namespace bf
