/*
 * Builds a fixed list of steps from the messages and the designer's arrays, then walks through it
 * with one index, `step`. ShowStep applies a step to the overlay, and ClosePreviousStep undoes it
 * before the index moves. Two kinds of input lead to OnClick: a release seen by Update while the
 * clicker is enabled, and the press of a lifted control. Going past the last step saves the
 * completion and starts play.
 */
#include "game/missions/tutorial_controller.h"

#include "game/flow/level_controller.h"
#include "game/flow/static_data.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/input/input.h"

namespace bf {

// Messages 1 and 6 carry the typographic apostrophe (U+2019); 2, 5, 6 and 8 end with a blank.
const std::array<const char*, TutorialController::kStepCount> TutorialController::kMessages = {
    "Welcome to the Brinefall, now you are officially a dolphine. Enjoy!",
    "It’s easy to control your dolphine. Use the left joystick to move it left/right or forward/backward.",
    "Use attack button to attack enemies. ",
    "Use jump button to jump",
    "Use speed button to run faster. This will speed up your dolphine for a moment.",
    "You have health indicator, energy and hunger. Your dolphine needs to eat, if your hunger indicator is "
    "getting low your health will start to decrease. ",
    "Health indicator is very important, if it’s getting low your dolphine feels bad, and will die if "
    "indicator will get to zero. ",
    "Energy indicator is indicates how strong your dolphine now. If it gets low your dolphine will be weak "
    "and slow. Rest to refill it.",
    "Mind the thirst indicator. You need to find water and drink to refill it. ",
    "For completing missions you will get gold. You can spend gold to upgrade your dolphine.",
    "Hit the dolphine icon to access main menu",
    "Here you can check all of your parameters and your current mission.",
    "You can also check your babies and companions here.",
    "To make companions you must reach 5th level. To make babies you must reach 10th level.",
    "In order to make companion or baby you need to find another dolphine and hit appropriate button.",
    "Here you can also upgrade your dolphine. Earn gold and spend it for upgrades wisely.",
    "Good luck!",
};

// Fills the instance's own list, which InitSteps reads in place of the constant table.
TutorialController::TutorialController() : messages(kMessages.begin(), kMessages.end()) {}

void TutorialController::TutorialStep::Bind(TypeBuilder<TutorialStep>& t) {
    t.field("message", &TutorialStep::message)
        .field("arrow_value", &TutorialStep::arrow_value)
        .field("refered_object", &TutorialStep::refered_object)
        .field("icons_parent", &TutorialStep::icons_parent)
        .field("show_arrow", &TutorialStep::show_arrow)
        .field("popup_position", &TutorialStep::popup_position);
}

// `step` is not reset, so a second Show rebuilds the list and stays on the step reached so far.
void TutorialController::Show() {
    if (!InitSteps()) return;
    gameObject()->SetActive(true);
    ShowStep();
}

bool TutorialController::InitSteps() {
    steps.clear();
    // Checked before any step is built, because the loop below indexes both arrays without a test.
    if (arrow_values.size() < kArrowValuesNeeded || popup_positions.size() < kPopupPositionsNeeded) {
        Log::Errorf(
            "The tutorial on {} needs at least {} arrow values and {} popup positions, and has {} and {}; "
            "it is not shown",
            gameObject()->Path(), kArrowValuesNeeded, kPopupPositionsNeeded, arrow_values.size(),
            popup_positions.size());
        return false;
    }
    steps.reserve(kStepCount);
    for (int32_t n = 0; n < kStepCount; ++n) {
        TutorialStep s;
        s.message = messages[static_cast<size_t>(n)];
        // Steps 0, 13, 14 and 16 have no arrow. As the last step, 16, is among them, index 15 is
        // the highest one read and 16 arrow values are enough for 17 steps.
        const bool arrowShown = n != 0 && n != 13 && n != 14 && n != 16;
        s.show_arrow = arrowShown;
        if (arrowShown) s.arrow_value = arrow_values[static_cast<size_t>(n)];
        // Steps 1 to 8 explain the controls and the bars; from step 9 on the popup moves aside
        // for the dolphin's window, except on step 11, which sits in the middle.
        if (n >= 1 && n <= 8) {
            s.popup_position = popup_positions[0];
        } else if (n >= 9 && n != 11) {
            s.popup_position = popup_positions[1];
        }
        // Every other step leaves refered_object empty, which is what makes it advance on a tap.
        if (n == kWhaleMenuStep) s.refered_object = whale_menu;
        if (n == kUpgradesStep) s.refered_object = upgrages;
        steps.push_back(std::move(s));
    }
    return true;
}

void TutorialController::ShowStep() {
    // Covers a list left empty by a failed InitSteps and a `step` outside it.
    if (step < 0 || static_cast<size_t>(step) >= steps.size()) return;
    const TutorialStep& s = steps[static_cast<size_t>(step)];
    if (message) message->SetText(s.message);
    if (popup) popup->anchoredPosition = s.popup_position;
    if (arrow) {
        arrow->gameObject()->SetActive(s.show_arrow);
        if (s.show_arrow) {
            // The anchors are set before the position, since anchoredPosition is measured from
            // them.
            if (static_cast<size_t>(step) < arrow_anchors.size())
                arrow->anchorMin = arrow->anchorMax = arrow_anchors[static_cast<size_t>(step)];
            arrow->anchoredPosition = s.ArrowPosition();
            arrow->transform()->SetEulerAngles(s.ArrowRotation());
        }
    }
    if (s.icons_parent) s.icons_parent->SetActive(true);
    if (s.refered_object) {
        RectTransform& control = *s.refered_object;
        auto* button = control.GetComponent<Button>();
        if (!button) {
            // Waiting for a press that cannot come would hold the game under the overlay for good.
            Log::Errorf("Tutorial step {} waits for {}, which has no Button to press; a tap goes on instead",
                        step, control.gameObject()->Path());
            // Leaves before the clicker is disabled, so Update still accepts a tap for this step.
            // The control is not lifted either.
            return;
        }
        // The control moves under this overlay so that it can be pressed while the rest of the
        // interface stays covered.
        Lift(control);
        // Shown again while it waits (a second Show), the step still takes one press.
        button->onClick.Remove(this, &TutorialController::OnControlPressed);
        button->onClick.Add(this, &TutorialController::OnControlPressed);
        // Turns off the tap check in Update, leaving the control's button as the way on.
        // ClosePreviousStep enables it again.
        if (clicker) clicker->SetEnabled(false);
    }
}

// The step is closed before the index moves, because ClosePreviousStep works on the current
// `step`. On the last step, 16, the index becomes 17, equal to the list's size, and the tutorial
// finishes.
void TutorialController::OnClick() {
    ClosePreviousStep();
    step += 1;
    if (static_cast<size_t>(step) < steps.size()) {
        ShowStep();
        return;
    }
    // Set before Save so that the saved data includes it.
    StaticData::TutorialCompleted = true;
    StaticData::Save();
    gameObject()->SetActive(false);
    if (window) window->gameObject()->SetActive(false);
    if (MainConroller* level = MainConroller::Instance.get()) level->Play();
}

// Reverses ShowStep for the current step: hides its icons, returns the control, drops the listener
// and enables the clicker. A leftover listener would advance the tutorial on a later press of that
// button.
void TutorialController::ClosePreviousStep() {
    if (step < 0 || static_cast<size_t>(step) >= steps.size()) return;
    const TutorialStep& s = steps[static_cast<size_t>(step)];
    if (s.icons_parent) s.icons_parent->SetActive(false);
    if (s.refered_object) {
        RectTransform& control = *s.refered_object;
        PutBack(control);
        if (auto* button = control.GetComponent<Button>())
            button->onClick.Remove(this, &TutorialController::OnControlPressed);
        if (clicker) clicker->SetEnabled(true);
    }
}

void TutorialController::Start() {
    Show();
}

void TutorialController::Update() {
    if (!Input::GetMouseButtonUp(0) || !clicker || !clicker->enabled()) return;
    // A control's press and the mouse release behind it fall in the same frame, and by now OnClick
    // has enabled the clicker again. Without this test one press on step 10 would go to 11 and
    // straight on to 12. If Update runs before the press is handled, the disabled clicker stops it
    // above.
    if (control_press_frame_ == Time::frameCount) return;
    OnClick();
}

void TutorialController::OnControlPressed() {
    // Recorded before OnClick, so the frame is already marked when the clicker comes back on.
    control_press_frame_ = Time::frameCount;
    OnClick();
}

// Being a direct child of the overlay is the only mark of a lifted control; no separate flag is
// kept.
bool TutorialController::Lifted(const RectTransform& control) const {
    return control.transform()->parent() == transform();
}

void TutorialController::Lift(RectTransform& control) {
    // Already lifted (the step shown again): its former place is the one remembered.
    if (Lifted(control)) return;
    Transform* place = control.transform();
    // Parent and sibling index are read before the move, which changes both. One remembered place
    // is enough, as a step lifts a single control and returns it before the next step is shown.
    previous_parent = place->parent();
    previous_sibling_index = place->GetSiblingIndex();
    // Keeping the screen rectangle needs a RectTransform on the overlay; without one the control
    // is simply reparented.
    if (auto* own = GetComponent<RectTransform>()) {
        control.SetParentKeepScreenRect(own);
    } else {
        place->SetParent(transform());
    }
}

void TutorialController::PutBack(RectTransform& control) {
    // A control that was never lifted, such as one without a Button, stays where it is; the
    // remembered place is not its own.
    if (!Lifted(control)) return;
    Transform* place = control.transform();
    Transform* parent = previous_parent.get();
    auto* parentRect = parent ? parent->GetComponent<RectTransform>() : nullptr;
    // A control that had no parent goes back to having none, through the same call with null. The
    // plain SetParent is for a parent without a RectTransform.
    if (parentRect || !parent) {
        control.SetParentKeepScreenRect(parentRect);
    } else {
        place->SetParent(parent);
    }
    // Comes after the reparenting, because the index counts places among the children of the
    // current parent. It restores the drawing order among the siblings.
    place->SetSiblingIndex(previous_sibling_index);
}

void TutorialController::Bind(TypeBuilder<TutorialController>& t) {
    t.base<Behaviour>()
        .field("message", &TutorialController::message)
        .field("arrow", &TutorialController::arrow)
        .field("whale_menu", &TutorialController::whale_menu)
        .field("upgrages", &TutorialController::upgrages)
        .field("window", &TutorialController::window)
        .field("clicker", &TutorialController::clicker)
        .field("popup", &TutorialController::popup)
        .field("arrow_values", &TutorialController::arrow_values)
        .field("popup_positions", &TutorialController::popup_positions)
        .field("icons", &TutorialController::icons)
        .field("step", &TutorialController::step)
        .field("previous_parent", &TutorialController::previous_parent)
        .field("previous_sibling_index", &TutorialController::previous_sibling_index)
        .field("arrow_anchors", &TutorialController::arrow_anchors)
        .getter("steps", &TutorialController::Steps)
        .getter("messages", &TutorialController::Messages)
        .method("Show", &TutorialController::Show)
        .method("InitSteps", &TutorialController::InitSteps)
        .method("ShowStep", &TutorialController::ShowStep)
        .method("OnClick", &TutorialController::OnClick)
        .method("ClosePreviousStep", &TutorialController::ClosePreviousStep);
}

// The nested step type is registered under its short name, without the controller's name in front.
void RegisterTutorialTypes() {
    Registry::Register<TutorialController::TutorialStep>("TutorialStep");
    Registry::Register<TutorialController>("TutorialController");
}

}  // namespace bf
