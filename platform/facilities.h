// The engine's facilities in one table: what each registers with the type registry, how it joins a
// world's frame, and how its process-wide state goes back to what a fresh process has. A new
// facility is a folder under platform/ (its CMakeLists.txt joins the build) and one entry here.
#pragma once
#include <span>
#include <string_view>

namespace bf {

class World;

struct Facility {
    std::string_view name;
    void (*registerTypes)() = nullptr;  // its components and records
    void (*attach)(World&) = nullptr;   // joins a world's frame; null: nothing per frame, or the
                                        // runner attaches it itself (rendering needs the window)
    void (*reset)() = nullptr;          // forgets its process-wide state
};

// In the order they join a frame: a facility's hooks run before those of the facilities after it.
std::span<const Facility> Facilities();

// Every facility's types. Safe to call more than once.
void RegisterFacilityTypes();
// Every facility that joins a frame by itself, in table order.
void AttachFacilities(World& world);
// Makes the player's preferences (platform/storage/preferences.h) reach the sound buses, the key
// bindings and the screen effects, now and at every change. The window's own settings are the
// runner's. Returns the applier's id.
int FollowPreferences();

// The whole process state of the engine as a fresh process has it: time, input, sound, the ad
// SDK, render settings, the rate prompt, web requests. For tests, between cases.
void ResetProcessState();

}  // namespace bf
