// A world with one 1280x720 canvas, an event system and the input step, for UI and input tests.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/core/time.h"
#include "platform/core/trace.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"

namespace bf::test {

class UiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        World::SetCurrent(&w);
        RegisterInputTypes();
        Input::Reset();
        Input::Attach(w);
        Screen::SetSize(1280, 720);
        GameObject* c = w.CreateObject("Canvas");
        c->AddComponent<RectTransform>();
        canvas = c->AddComponent<Canvas>();
        w.CreateObject("EventSystem")->AddComponent<EventSystem>();
    }
    void TearDown() override {
        Trace::SetListener(nullptr);
        Input::Reset();
        Screen::SetSize(1280, 720);
    }

    Transform* root() { return canvas->transform(); }

    // An element whose bottom-left corner sits at r's corner of the parent's rectangle (when the
    // parent is the canvas, its world rectangle is r).
    RectTransform* Element(const std::string& name, Transform* parent, Rect r) {
        GameObject* go = w.CreateObject(name, parent);
        auto* rt = go->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
        rt->anchoredPosition = r.min();
        rt->sizeDelta = r.size();
        return rt;
    }

    // A button with an image; its clicks are counted in clicks[name].
    Button* MakeButton(const std::string& name, Transform* parent, Rect r) {
        RectTransform* rt = Element(name, parent, r);
        rt->gameObject()->AddComponent<Image>();
        auto* b = rt->gameObject()->AddComponent<Button>();
        b->onClick.Add([this, name] { ++clicks[name]; });
        return b;
    }

    void Frame() { w.Frame(1.0 / 60); }
    void Tap(Vector2 p) {
        Input::PointerDown(p);
        Input::PointerUp(p);
        Frame();
    }

    World w;
    Canvas* canvas = nullptr;
    std::map<std::string, int> clicks;
};

}  // namespace bf::test
