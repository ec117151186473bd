#include "platform/services/services.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/trace.h"

extern char** environ;

namespace bf {

namespace {

bool launchOnDesktop = false;
bool quitRequested = false;
bool development = false;
bool editing = false;
// Openers started earlier; reaped without waiting so that none lingers as a zombie.
std::vector<pid_t> openers;

bool AllowedScheme(const std::string& url) {
    static constexpr const char* schemes[] = {"http://", "https://", "market://"};
    for (const char* s : schemes) {
        const size_t n = std::strlen(s);
        if (url.size() > n && std::equal(s, s + n, url.begin(), [](char a, char b) {
                return a == static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
            }))
            return true;
    }
    return false;
}

// Blanks may stand in an address (share pages take titles as they are written); the address is
// one argument of the opener, so they split nothing.
bool PlainCharacters(const std::string& url) {
    return std::none_of(url.begin(), url.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

void ReapOpeners() {
    std::erase_if(openers, [](pid_t pid) {
        int status = 0;
        return waitpid(pid, &status, WNOHANG) != 0;
    });
}

// The opener and the browser it starts get our environment less our own secrets (the ad SDK key).
std::vector<char*> ChildEnvironment() {
    std::vector<char*> env;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "BRINEFALL_AD_SDK_KEY=", 21) != 0) env.push_back(*e);
    env.push_back(nullptr);
    return env;
}

void Launch(const std::string& url) {
    ReapOpeners();
    std::string program = "xdg-open";
    std::string arg = url;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    std::vector<char*> env = ChildEnvironment();
    const int err = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, env.data());
    if (err != 0) {
        Log::Errorf("Cannot start xdg-open to open an address: {}", std::strerror(err));
        return;
    }
    openers.push_back(pid);
}

}  // namespace

bool Services::OpenUrl(const std::string& url) {
    if (!AllowedScheme(url) || !PlainCharacters(url)) {
        Log::Errorf(
            "Refused to open \"{}\": only http, https and market addresses without control characters are "
            "opened",
            url);
        return false;
    }
    Trace::Emit("open", {{"url", url}});
    if (launchOnDesktop) Launch(url);
    return true;
}

void Services::SetLaunchOnDesktop(bool launch) {
    launchOnDesktop = launch;
}

bool Services::LaunchOnDesktop() {
    return launchOnDesktop;
}

void Services::Quit() {
    if (!quitRequested) Trace::Emit("quit");
    quitRequested = true;
}

bool Services::QuitRequested() {
    return quitRequested;
}

void Services::ClearQuit() {
    quitRequested = false;
}

void Services::SetDevelopment(bool on) {
    development = on;
}

bool Services::Development() {
    return development;
}

void Services::SetEditing(bool on) {
    editing = on;
}

bool Services::Editing() {
    return editing;
}

}  // namespace bf
