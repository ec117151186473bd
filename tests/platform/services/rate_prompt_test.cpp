/*
 * Exercises the rating prompt and the opening of addresses, judging them by the prompt's state,
 * the settings store and the recorded trace events. The prompt is driven through static calls, so
 * the fixture resets it before and after each test and gives it a made-up package id and a store
 * in memory. A separate table feeds addresses to OpenUrl.
 */
#include "platform/services/rate_prompt.h"

#include <gtest/gtest.h>

#include "platform/core/project.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/services/services.h"
#include "platform/storage/settings_store.h"
#include "tests/support/trace_recorder.h"

namespace bf {
namespace {

class RatePromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Project::Get();
        ProjectSettings p = saved_;
        p.packageId = "org.example.sea";
        Project::Set(p);
        SettingsStore::SetCurrent(store_.get());
        RatePrompt::ResetForTests();
    }
    void TearDown() override {
        RatePrompt::ResetForTests();
        // Detached while store_ still exists; the member is destroyed only after TearDown, so no
        // dangling pointer stays behind.
        SettingsStore::SetCurrent(nullptr);
        Project::Set(saved_);
    }
    std::vector<std::string> Opened() const {
        std::vector<std::string> out;
        for (auto& e : trace_.Events("open"))
            out.push_back(e["url"]);
        return out;
    }

    ProjectSettings saved_;
    std::unique_ptr<SettingsStore> store_ = SettingsStore::OpenInMemory();
    test::TraceRecorder trace_{true};
};

TEST_F(RatePromptTest, RateNowOpensTheStorePageOfThisAppAndIsNotOfferedAgain) {
    RatePrompt::Show();
    EXPECT_TRUE(RatePrompt::IsShowing());
    RatePrompt::RateNow();
    EXPECT_FALSE(RatePrompt::IsShowing());
    EXPECT_EQ(Opened(), std::vector<std::string>{"market://details?id=org.example.sea"});

    RatePrompt::Show();
    EXPECT_FALSE(RatePrompt::IsShowing());
}

TEST_F(RatePromptTest, LaterAsksAgainNextTimeNeverIsRememberedInTheStore) {
    RatePrompt::Show();
    RatePrompt::Later();
    EXPECT_FALSE(RatePrompt::IsShowing());
    RatePrompt::Show();
    EXPECT_TRUE(RatePrompt::IsShowing());
    RatePrompt::Never();
    EXPECT_EQ(store_->GetInt(RatePrompt::kDeclinedKey), 1);

    // Stands in for a new start of the app: after the reset, the 1 in the store is what has to
    // keep the prompt hidden.
    RatePrompt::ResetForTests();
    RatePrompt::Show();
    EXPECT_FALSE(RatePrompt::IsShowing());
    EXPECT_TRUE(Opened().empty());
    auto states = trace_.Events("rate_prompt");
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back()["state"], "declined");
}

TEST_F(RatePromptTest, ChoicesDoNothingWhileHidden) {
    RatePrompt::RateNow();
    RatePrompt::Never();
    EXPECT_TRUE(Opened().empty());
    EXPECT_FALSE(store_->HasKey(RatePrompt::kDeclinedKey));
}

TEST_F(RatePromptTest, OverlayButtonsReachThePromptThroughRegisteredMethods) {
    // The types must be registered first, because CallMethod below reaches Later by its name as
    // text.
    RegisterServicesTypes();
    World w;
    World::SetCurrent(&w);
    auto* choices = w.CreateObject("Rate")->AddComponent<RatePromptChoices>();
    RatePrompt::Show();
    EXPECT_TRUE(CallMethod(choices, "Later", {}));
    EXPECT_FALSE(RatePrompt::IsShowing());
    // w is a local about to be destroyed, so it must not stay the current world.
    World::SetCurrent(nullptr);
}

// An accepted address gives one open event and no error, a refused one no event and one error. The
// scheme matches in upper case too; a space is let through, while a tab, a newline or a scheme
// with nothing behind it is refused.
TEST(OpenUrlTest, OnlyWebAndStoreAddressesAreOpened) {
    struct Case {
        const char* url;
        bool accepted;
    };
    const Case cases[] = {
        {"https://example.org/privacy", true},
        {"http://example.org", true},
        {"HTTPS://example.org", true},
        {"market://details?id=a.b", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"", false},
        {"--help", false},
        {"https://example.org/a b", true},
        {"https://example.org/a\tb", false},
        {"https://example.org/\n--x", false},
    };
    for (const Case& c : cases) {
        // A new recorder for each case, so that the counts do not add up over the table.
        test::TraceRecorder trace(true);
        EXPECT_EQ(Services::OpenUrl(c.url), c.accepted) << c.url;
        EXPECT_EQ(trace.Events("open").size(), c.accepted ? 1u : 0u) << c.url;
        EXPECT_EQ(trace.Errors().size(), c.accepted ? 0u : 1u) << c.url;
    }
}

}  // namespace
}  // namespace bf
