// Application services: opening an address in the browser or the store app, and ending the run.
#pragma once
#include <string>

namespace bf {

namespace Services {
// Opens `url` when its scheme is http, https or market, and records it in the trace ("open").
// Another scheme, an address with control characters, or one without a scheme is
// refused with an error in the log and opens nothing. The address reaches the desktop opener as
// one argument, never through a shell. Returns whether the address was accepted.
bool OpenUrl(const std::string& url);
// Desktop runs hand accepted addresses to xdg-open; headless runs and tests only trace them.
// Off until the runner switches it on.
void SetLaunchOnDesktop(bool launch);
bool LaunchOnDesktop();

// Asks the application to end after the current frame, as closing its window would; headless
// runs end there too. Recorded in the trace ("quit"). The request stands until ClearQuit.
void Quit();
bool QuitRequested();
// Forgets a request (a new run in the same process).
void ClearQuit();

// A development run (the runner's --dev): development panels show. Off until the runner switches
// it on.
void SetDevelopment(bool on);
bool Development();

// The scene is open for editing (the runner's --edit), not being played: components that prepare
// their data for the designer do that work only then. Off in the running game.
void SetEditing(bool on);
bool Editing();
}  // namespace Services

}  // namespace bf
