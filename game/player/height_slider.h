// The rise/dive control: a slider from 0 to 1 read as -1..1 around its middle, which springs
// back to the middle when the finger leaves it.
#pragma once
#include "platform/core/object.h"
#include "platform/core/ref.h"
#include "platform/core/registry.h"
#include "platform/ui/ui.h"

namespace bf {

class HeigthSlider : public Behaviour, public IPointerDownHandler, public IPointerUpHandler {
public:
    bool interracting = false;
    Ref<Slider> slider;

    // (slider value - 0.5) x 2; 0 without a slider.
    float value() const;
    void SetValue(float v);
    bool Interracting() const { return interracting; }

    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;

    static void Bind(TypeBuilder<HeigthSlider>& t);
};

}  // namespace bf
