/*
 * Small behaviours for dolphins and for the range in which one can be approached, each working
 * alone on its own object. One pushes back when it bumps into an ally; another switches its sphere
 * collider off while a countdown runs and drops its references when a tagged object leaves.
 * RegisterCompanionScriptTypes makes them known to the registry by name.
 */
#include "game/companions/companion_scripts.h"

#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"

namespace bf {

void allyScript::Start() {
    pl = FindObject("Player");
    startPos = transform()->position();
    // A baby is copied from a grown dolphin's template, whatever scale that had.
    if (iAmYourChild) transform()->localScale = Vec3::one;
}

// Without a Rigidbody of its own it does not react.
void allyScript::OnCollisionEnter(const Collision& collision) {
    if (!collision.gameObject || !collision.gameObject->CompareTag("ally")) return;
    if (Rigidbody* body = GetComponent<Rigidbody>()) body->AddForce(-collision.impulse, ForceMode::Force);
}

void allyScript::Bind(TypeBuilder<allyScript>& t) {
    t.base<Behaviour>()
        .field("iAmYourChild", &allyScript::iAmYourChild)
        .field("pl", &allyScript::pl)
        .field("startPos", &allyScript::startPos);
}

// The collider returns one Update after the countdown ends: a timer of 0.01 less a 0.016 frame is
// -0.006, but that frame still returns early.
void neutralToAlly::Update() {
    SphereCollider* range = GetComponent<SphereCollider>();
    if (timer > 0) {
        timer -= Time::deltaTime;
        if (range && range->enabled()) range->SetEnabled(false);
        return;
    }
    if (range && !range->enabled()) range->SetEnabled(true);
}

// Other tags leave everything as it is; for these three, the references and the button are cleared
// together.
void neutralToAlly::OnTriggerExit(Collider& other) {
    if (!other.CompareTag("neutral") && !other.CompareTag("ally") && !other.CompareTag("misGiver")) return;
    misObj = nullptr;
    ally = nullptr;
    allyLover = nullptr;
    if (GameObject* button = btnGetAlly.get()) button->SetActive(false);
}

void neutralToAlly::Bind(TypeBuilder<neutralToAlly>& t) {
    t.base<Behaviour>()
        .field("btnGetAlly", &neutralToAlly::btnGetAlly)
        .field("ally", &neutralToAlly::ally)
        .field("allyLover", &neutralToAlly::allyLover)
        .field("misObj", &neutralToAlly::misObj)
        .field("timer", &neutralToAlly::timer);
}

// Adds nothing to what Behaviour binds.
void AllayManager::Bind(TypeBuilder<AllayManager>& t) {
    t.base<Behaviour>();
}

void RegisterCompanionScriptTypes() {
    Registry::Register<allyScript>("allyScript");
    Registry::Register<neutralToAlly>("neutralToAlly");
    Registry::Register<AllayManager>("AllayManager");
}

}  // namespace bf
