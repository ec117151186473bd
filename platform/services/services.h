// Application services: opening an address in the browser or the store app.
#pragma once
#include <string>

namespace bf {

namespace Services {
// Opens `url` when its scheme is http, https or market, and records it in the trace ("open").
// Another scheme, an address with spaces or control characters, or one without a scheme is
// refused with an error in the log and opens nothing. The address reaches the desktop opener as
// one argument, never through a shell. Returns whether the address was accepted.
bool OpenUrl(const std::string& url);
// Desktop runs hand accepted addresses to xdg-open; headless runs and tests only trace them.
// Off until the runner switches it on.
void SetLaunchOnDesktop(bool launch);
bool LaunchOnDesktop();
}  // namespace Services

}  // namespace bf
