// Fixture pieces for tests of the ad SDK and of code built on it: a fresh world, simulation
// settings of the test's choosing, environment overrides that undo themselves, and the trace.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ads/ad_sdk.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/project.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/core/trace.h"
#include "platform/core/world.h"

namespace bf::test {

// Sets (or clears, with nullopt) an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

class AdFixture : public ::testing::Test {
protected:
    // Quick and certain unless a test says otherwise.
    static Json QuickAds() {
        return {{"fillRate", 1.0},    {"latency", 0.25},    {"latencyJitter", 0.0},    {"failCode", 0},
                {"initLatency", 0.1}, {"rewardAfter", 1.0}, {"rewardLabel", "pearls"}, {"rewardAmount", 3}};
    }

    void SetUp() override {
        saved_ = Project::Get();
        UseAds(QuickAds());
        Time::Reset();
        Random::InitState(7);
        World::SetCurrent(&world);
        RegisterAdsTypes();
        AdSdk::Reset();
        Trace::SetListener([this](const Json& line) { trace.push_back(line); });
        // The trace keeps every log line for the checks; stderr stays readable.
        Log::SetEcho(false);
    }
    void TearDown() override {
        Log::SetEcho(true);
        Trace::SetListener(nullptr);
        AdSdk::Reset();
        World::SetCurrent(nullptr);
        Project::Set(saved_);
    }

    void UseAds(Json ads) {
        ProjectSettings s = saved_;
        s.raw["ads"] = std::move(ads);
        Project::Set(std::move(s));
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            world.Frame(1.0 / 60);
    }
    void Seconds(double s) { Frames(static_cast<int>(s * 60 + 0.5)); }
    // Initialises the SDK and lets the initialised callback arrive.
    void StartSdk() {
        AdSdk::Initialise();
        Seconds(AdSdk::simulation().initLatency + 0.05);
        ASSERT_TRUE(AdSdk::initialised());
    }

    // The "op" of every ad event in the trace, in order.
    std::vector<std::string> AdOps() const {
        std::vector<std::string> ops;
        for (auto& line : trace)
            if (line["ev"] == "ad") ops.push_back(line["op"].get<std::string>());
        return ops;
    }
    std::vector<Json> AdLines(const std::string& op) const {
        std::vector<Json> out;
        for (auto& line : trace)
            if (line["ev"] == "ad" && line["op"] == op) out.push_back(line);
        return out;
    }

    World world;
    std::vector<Json> trace;

private:
    ProjectSettings saved_;
    // The machine's own settings must not leak into a test.
    ScopedEnv key_{"BRINEFALL_AD_SDK_KEY", std::nullopt};
    ScopedEnv fill_{"BRINEFALL_AD_FILL_RATE", std::nullopt};
    ScopedEnv latency_{"BRINEFALL_AD_LATENCY", std::nullopt};
    ScopedEnv fail_{"BRINEFALL_AD_FAIL_CODE", std::nullopt};
};

}  // namespace bf::test
