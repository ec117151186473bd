// The first-start walk through the level's interface: 17 fixed steps, each a message in a popup
// with an arrow at the part of the HUD it explains. Most steps advance on a tap anywhere; two wait
// for the press of the control they are about, which is lifted above the overlay meanwhile and put
// back where it was afterwards. The last tap saves the tutorial as completed and resumes the game.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"
#include "platform/ui/ui.h"

namespace bf {

class TutorialController : public Behaviour {
public:
    struct TutorialStep {
        std::string message;
        // x, y: the arrow's anchored position; z: its turn in degrees about the screen's normal.
        Vector3 arrow_value{0, 0, 0};
        // A control the player must press to advance; empty for a step that advances on a tap.
        Ref<RectTransform> refered_object;
        Ref<GameObject> icons_parent;
        bool show_arrow = true;
        Vector2 popup_position{0, 0};

        Vector2 ArrowPosition() const { return {arrow_value.x, arrow_value.y}; }
        Vector3 ArrowRotation() const { return {0, 0, arrow_value.z}; }

        static void Bind(TypeBuilder<TutorialStep>& t);
    };

    static constexpr int32_t kStepCount = 17;
    // The steps index the arrow values up to step 15 and the popup positions up to entry 1.
    static constexpr size_t kArrowValuesNeeded = 16;
    static constexpr size_t kPopupPositionsNeeded = 2;
    // The steps that wait for a control: the dolphin icon, then the upgrade control.
    static constexpr int32_t kWhaleMenuStep = 10;
    static constexpr int32_t kUpgradesStep = 15;
    static const std::array<const char*, kStepCount> kMessages;

    Ref<Text> message;
    Ref<RectTransform> arrow;
    Ref<RectTransform> whale_menu;
    Ref<RectTransform> upgrages;
    // Switched off when the tutorial ends (the dolphin's window its steps opened).
    Ref<RectTransform> window;
    // While enabled, a tap anywhere advances; it also holds the taps away from what lies beneath.
    Ref<Button> clicker;
    Ref<RectTransform> popup;
    std::vector<Vector3> arrow_values;
    std::vector<Vector2> popup_positions;
    std::vector<Ref<GameObject>> icons;
    std::vector<TutorialStep> steps;
    int32_t step = 0;
    Ref<Transform> previous_parent;
    int32_t previous_sibling_index = 0;
    std::vector<std::string> messages;
    // Per step, optional: the arrow's anchor point (a fraction of the overlay) that its arrow value
    // is measured from, so that an arrow follows a control anchored at a corner of the screen on
    // every screen shape. A step past the end keeps the arrow's anchors as they are.
    std::vector<Vector2> arrow_anchors;

    TutorialController();

    // Builds the steps, switches the overlay on and shows the current step. A designer's arrays
    // too short to build the steps leave the overlay off, with an error naming what is missing.
    void Show();
    // Rebuilds `steps`; false (and `steps` left empty) when the arrays are too short.
    bool InitSteps();
    void ShowStep();
    // Closes the current step and shows the next one, or finishes after the last.
    void OnClick();
    void ClosePreviousStep();

    void Start() override;
    // The tap check.
    void Update() override;

    const std::vector<TutorialStep>& Steps() const { return steps; }
    const std::vector<std::string>& Messages() const { return messages; }

    static void Bind(TypeBuilder<TutorialController>& t);

private:
    // The listener on the button of a step's control: the press advances the tutorial, and the
    // release that made it is no tap on the next step.
    void OnControlPressed();
    void Lift(RectTransform& control);
    void PutBack(RectTransform& control);
    bool Lifted(const RectTransform& control) const;

    int64_t control_press_frame_ = -1;
};

// TutorialController and its step record.
void RegisterTutorialTypes();

}  // namespace bf
