/*
 * Writes unfit settings files and checks that loading each one fails with a short message naming
 * the file and the problem, while the current settings stay in force. The settings are shared
 * through static calls, so the fixture saves them, installs recognisable ones for the test and
 * puts the saved ones back afterwards.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/project.h"
#include "tests/support/test_support.h"

namespace bf {
namespace {

struct ProjectCase {
    // Becomes part of the generated test name, so it must be unique and hold only letters, digits
    // or underscores.
    const char* name;
    std::string text;
    const char* mustSay;  // after "<file>: "
};

// Lets the test framework print a case by its name instead of its raw contents.
std::ostream& operator<<(std::ostream& o, const ProjectCase& c) { return o << c.name; }

class ProjectFiles : public ::testing::TestWithParam<ProjectCase> {
protected:
    void SetUp() override {
        saved_ = Project::Get();
        ProjectSettings mine;
        // The tag and the step below are markers: if a refused load replaced the settings, they
        // would be gone.
        mine.tags = {"Untagged", "Mine"};
        mine.fixedDeltaTime = 0.05f;
        Project::Set(mine);
    }
    void TearDown() override { Project::Set(saved_); }
    ProjectSettings saved_;
};

// A file that does not fit names the key and keeps the settings as they were.
TEST_P(ProjectFiles, AreRefusedByTheKeyAndKeepTheSettings) {
    const ProjectCase& c = GetParam();
    const auto file = test::FreshDir("project") / "project.json";
    // The temporary stream closes at the end of this statement, so the text is on disk before Load
    // reads it.
    std::ofstream(file, std::ios::binary) << c.text;
    std::string error;
    EXPECT_FALSE(Project::Load(file.string(), &error));
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; wording after the prefix is free.
    EXPECT_EQ(error.rfind(file.string() + ": " + c.mustSay, 0), 0u) << "got: " << error;
    // The JSON library's own exception text must not reach the user.
    EXPECT_EQ(error.find("json.exception"), std::string::npos) << error;
    // Keeps the message from quoting the input back, which matters for the case with 2000
    // brackets.
    EXPECT_LT(error.size(), file.string().size() + 200);
    EXPECT_TRUE(Project::Get().HasTag("Mine"));
    EXPECT_FLOAT_EQ(Project::Get().fixedDeltaTime, 0.05f);
}

// In the layers case, replace with a count of zero inserts the names ahead of 128 blanks, which
// JSON ignores. The value 1e300 is a valid double but far beyond the largest float, about 3.4e38,
// so it must be refused before narrowing.
INSTANTIATE_TEST_SUITE_P(
    Project, ProjectFiles,
    ::testing::Values(
        ProjectCase{"TagNotAText", R"({"tags": ["Player", 7]})", "tags[1]: expected a text, got a whole number"},
        ProjectCase{"LayersNotAList", R"({"layers": "Default"})", "layers: expected an array"},
        ProjectCase{"TooManyLayers", R"({"layers": [)" + std::string(32 * 4, ' ').replace(0, 0, R"("a","a","a","a","a","a","a","a","a","a","a","a","a","a","a","a","a","a","a","a","a","a","a","a","a","a","a","a","a","a","a","a","a")") + "]}",
                    "layers: expected an array of at most 32 names"},
        ProjectCase{"StepBeyondAFloat", R"({"fixedDeltaTime": 1e300})", "fixedDeltaTime: 1e+300 is too large"},
        ProjectCase{"StepNotANumber", R"({"fixedDeltaTime": "fast"})", "fixedDeltaTime: expected a number"},
        ProjectCase{"StepZero", R"({"fixedDeltaTime": 0})", "fixedDeltaTime: must be above 0"},
        ProjectCase{"PackageIdNotAText", R"({"packageId": 5})", "packageId: expected a text"},
        ProjectCase{"DuplicateKey", R"({"firstScene": "menu", "firstScene": "x"})",
                    "is not valid JSON: firstScene: the key \"firstScene\" is given twice"},
        ProjectCase{"NestedTooDeep", R"({"ads": )" + std::string(1000, '[') + std::string(1000, ']') + "}",
                    "is not valid JSON: ads"}),
    [](const ::testing::TestParamInfo<ProjectCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace bf
