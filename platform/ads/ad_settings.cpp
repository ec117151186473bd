/*
 * Turns the project's "ads" section and the environment into an AdSimulation, and finds the
 * configured publisher key. ReadSimulation starts from the struct's defaults and passes tables of
 * settings through Apply, which lays the project value and then the environment's over one field,
 * so a rejected value leaves whatever the earlier step put there. ConfiguredKey works the other
 * way round and stops at the first source that has something, the environment before the project.
 */
#include "platform/ads/ad_settings.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/core/log.h"
#include "platform/core/project.h"

namespace bf::ad_detail {

namespace {

constexpr const char* kSection = "project.json ads";

// Null for a missing section and for one of the wrong type, so callers handle both as "nothing
// configured". The pointer leads into the project's own settings and is good only while those stay
// in place.
const Json* AdsSection() {
    const Json& raw = Project::Get().raw;
    auto it = raw.find("ads");
    if (it == raw.end()) return nullptr;
    if (!it->is_object()) {
        Log::Warning("project.json: the \"ads\" section is not an object; the ad SDK uses its defaults");
        return nullptr;
    }
    return &*it;
}

bool ParseFloat(std::string_view text, float& out) {
    float v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops at the first character it cannot use, so "0.5s" parses as 0.5 and only the
    // end check rejects it. It also accepts "inf" and "nan", which isfinite turns away.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool ParseInt(std::string_view text, int& out) {
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // "12.5" stops at the point and fails the end check; a number too large for int fails through
    // ec.
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    out = v;
    return true;
}

// One setting: the project value first, then the environment's, each checked by `fits`.
struct FloatSetting {
    const char* key;
    const char* env;  // nullptr: no override
    // Both ends are allowed values; an infinite hi means no upper limit.
    float lo, hi;
    float AdSimulation::*member;
};
struct IntSetting {
    const char* key;
    const char* env;
    int AdSimulation::*member;
};

std::string RangeText(float lo, float hi) {
    return std::isinf(hi) ? fmt::format("a number of at least {}", lo)
                          : fmt::format("a number from {} to {}", lo, hi);
}

void Apply(const Json* section, const FloatSetting& s, AdSimulation& sim) {
    auto fits = [&](float v) { return v >= s.lo && v <= s.hi; };
    if (section && section->contains(s.key)) {
        const Json& j = section->at(s.key);
        // The type test must come first, since get throws on a text.
        if (j.is_number() && fits(j.get<float>())) {
            sim.*s.member = j.get<float>();
        } else {
            Log::Warningf("{}.{}: expected {}; using {}", kSection, s.key, RangeText(s.lo, s.hi),
                          sim.*s.member);
        }
    }
    if (!s.env) return;
    const char* text = std::getenv(s.env);
    // A variable set to nothing counts as unset and draws no warning.
    if (!text || !*text) return;
    float v = 0;
    if (ParseFloat(text, v) && fits(v)) {
        // With fillRate 0.4 in the project, an override of 0.7 replaces it, while 1.5 is reported
        // and 0.4 stays.
        sim.*s.member = v;
    } else {
        Log::Warningf("{}: expected {}, got \"{}\"; using {}", s.env, RangeText(s.lo, s.hi), text,
                      sim.*s.member);
    }
}

void Apply(const Json* section, const IntSetting& s, AdSimulation& sim) {
    if (section && section->contains(s.key)) {
        const Json& j = section->at(s.key);
        // A number written as 3.0 is stored as floating point and is refused here.
        if (j.is_number_integer()) {
            sim.*s.member = j.get<int>();
        } else {
            Log::Warningf("{}.{}: expected a whole number; using {}", kSection, s.key, sim.*s.member);
        }
    }
    if (!s.env) return;
    const char* text = std::getenv(s.env);
    if (!text || !*text) return;
    int v = 0;
    if (ParseInt(text, v)) {
        sim.*s.member = v;
    } else {
        Log::Warningf("{}: expected a whole number, got \"{}\"; using {}", s.env, text, sim.*s.member);
    }
}

// Texts have no environment override, and an empty one is accepted as a value.
void ApplyText(const Json* section, const char* key, std::string& out) {
    if (!section || !section->contains(key)) return;
    const Json& j = section->at(key);
    if (j.is_string()) {
        out = j.get<std::string>();
    } else {
        Log::Warningf("{}.{}: expected a text; using \"{}\"", kSection, key, out);
    }
}

}  // namespace

AdSimulation ReadSimulation() {
    constexpr float kNoLimit = INFINITY;
    static const FloatSetting kFloats[] = {
        {"fillRate", "BRINEFALL_AD_FILL_RATE", 0, 1, &AdSimulation::fillRate},
        {"latency", "BRINEFALL_AD_LATENCY", 0, kNoLimit, &AdSimulation::latency},
        {"latencyJitter", nullptr, 0, kNoLimit, &AdSimulation::latencyJitter},
        {"initLatency", nullptr, 0, kNoLimit, &AdSimulation::initLatency},
        {"rewardAfter", nullptr, 0, kNoLimit, &AdSimulation::rewardAfter},
    };
    static const IntSetting kInts[] = {
        {"failCode", "BRINEFALL_AD_FAIL_CODE", &AdSimulation::failCode},
        {"noFillCode", nullptr, &AdSimulation::noFillCode},
        {"rewardAmount", nullptr, &AdSimulation::rewardAmount},
    };
    AdSimulation sim;
    const Json* section = AdsSection();
    for (const auto& s : kFloats)
        Apply(section, s, sim);
    for (const auto& s : kInts)
        Apply(section, s, sim);
    ApplyText(section, "rewardLabel", sim.rewardLabel);
    ApplyText(section, "houseAdTitle", sim.houseAdTitle);
    return sim;
}

KeySource ConfiguredKey() {
    if (const char* env = std::getenv("BRINEFALL_AD_SDK_KEY"); env && *env)
        return {env, "BRINEFALL_AD_SDK_KEY"};
    if (const Json* section = AdsSection()) {
        auto it = section->find("sdkKey");
        if (it != section->end()) {
            // The one-character "-" makes the key non-empty but not well-formed, so a wrong type
            // reads differently from no key at all.
            if (!it->is_string()) return {"-", "project.json ads.sdkKey (not a text)"};
            // Taken by reference because the returned view needs the stored string; a copy would
            // die with this block.
            const std::string& key = it->get_ref<const std::string&>();
            if (!key.empty()) return {key, "project.json ads.sdkKey"};
        }
    }
    // With no key, the origin names both places where one can be set.
    return {{}, "BRINEFALL_AD_SDK_KEY or project.json ads.sdkKey"};
}

}  // namespace bf::ad_detail
