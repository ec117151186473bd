// A left click pushed through the windowing library, as the mouse would give it.
#pragma once
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "platform/core/math.h"

namespace bf::test {

// Press and release at a point of the window (pixels, rows from the top).
inline void PushClick(Vector2 at) {
    SDL_Event e{};
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<int>(at.x);
    e.button.y = static_cast<int>(at.y);
    e.type = SDL_MOUSEBUTTONDOWN;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    e.type = SDL_MOUSEBUTTONUP;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

}  // namespace bf::test
