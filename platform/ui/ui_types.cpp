// Registration of the UI toolkit's types, and the script's way to press a button.
#include "platform/core/automation.h"
#include "platform/ui/ui.h"

namespace bf {

void RegisterUiTypes() {
    RegisterCoreTypes();
    // The names are paired with the enumerators by hand, so a new enumerator of one of these enums
    // needs its own pair here, and changing a string changes the registered name but not the code
    // that uses the value.
    RegisterEnum<ImageType>("ImageType", {{"Simple", ImageType::Simple}, {"Filled", ImageType::Filled}});
    RegisterEnum<FillMethod>("FillMethod", {{"Horizontal", FillMethod::Horizontal},
                                            {"Vertical", FillMethod::Vertical},
                                            {"Radial360", FillMethod::Radial360}});
    RegisterEnum<TextAnchor>("TextAnchor", {{"UpperLeft", TextAnchor::UpperLeft},
                                            {"UpperCenter", TextAnchor::UpperCenter},
                                            {"UpperRight", TextAnchor::UpperRight},
                                            {"MiddleLeft", TextAnchor::MiddleLeft},
                                            {"MiddleCenter", TextAnchor::MiddleCenter},
                                            {"MiddleRight", TextAnchor::MiddleRight},
                                            {"LowerLeft", TextAnchor::LowerLeft},
                                            {"LowerCenter", TextAnchor::LowerCenter},
                                            {"LowerRight", TextAnchor::LowerRight}});
    RegisterEnum<SliderDirection>("SliderDirection", {{"LeftToRight", SliderDirection::LeftToRight},
                                                      {"RightToLeft", SliderDirection::RightToLeft},
                                                      {"BottomToTop", SliderDirection::BottomToTop},
                                                      {"TopToBottom", SliderDirection::TopToBottom}});
    // Sprite has no line in this list although SpriteRenderer has a field of that type: it has no
    // Bind and is read and written by Serializer<Sprite>. Rect is a plain struct, yet it has a
    // Bind and is registered like the components.
    Registry::Register<Rect>("Rect");
    Registry::Register<Canvas>("Canvas");
    Registry::Register<RectTransform>("RectTransform");
    Registry::Register<Graphic>("Graphic");
    Registry::Register<Image>("Image");
    Registry::Register<Text>("Text");
    Registry::Register<Selectable>("Selectable");
    Registry::Register<Button>("Button");
    Registry::Register<StartEvent>("StartEvent");
    Registry::Register<Slider>("Slider");
    Registry::Register<EventSystem>("EventSystem");
    Registry::Register<TextMesh>("TextMesh");
    Registry::Register<SpriteRenderer>("SpriteRenderer");
    Registry::Register<Camera>("Camera");
    // The handler lets the automation in platform/core press buttons without including UI headers.
    // It only adapts the reason from a reference to the pointer PressButton takes, and it captures
    // nothing, so installing it again on a repeated call changes nothing.
    Automation::SetPressHandler([](GameObject& obj, std::string& why) { return UI::PressButton(obj, &why); });
}

}  // namespace bf
