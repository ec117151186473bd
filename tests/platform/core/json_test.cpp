/*
 * Gives ParseJson texts it must accept or refuse with a short message that opens with the place of
 * the error, then checks the depth test JsonDeeperThan and the message shortener Clip at their
 * limits.
 */
#include <gtest/gtest.h>

#include "platform/core/json.h"

namespace bf {
namespace {

struct ParseCase {
    const char* name;
    std::string text;
    // The beginning of the expected message, not the whole of it.
    const char* mustSay;  // nullptr: parses
};

// Makes gtest print the name alone; some texts are a megabyte long.
std::ostream& operator<<(std::ostream& o, const ParseCase& c) { return o << c.name; }

class StrictJson : public ::testing::TestWithParam<ParseCase> {};

TEST_P(StrictJson, RefusesWhatTheParserWouldReadWrongly) {
    const ParseCase& c = GetParam();
    Json j;
    std::string error;
    const bool ok = ParseJson(c.text, j, &error);
    if (!c.mustSay) {
        EXPECT_TRUE(ok) << error;
        return;
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(j.is_null());
    // rfind with start 0 can match only at the very front, so this is a prefix test.
    EXPECT_EQ(error.rfind(c.mustSay, 0), 0u) << "got: " << error;
    // Holds even for the bad token of 1 << 20 characters, so the message cannot quote its input in
    // full.
    EXPECT_LT(error.size(), 260u);
    EXPECT_EQ(error.find("json.exception"), std::string::npos) << error;
}

std::string Deep(int n) { return std::string(n, '[') + std::string(n, ']'); }

INSTANTIATE_TEST_SUITE_P(
    Json, StrictJson,
    ::testing::Values(
        ParseCase{"Plain", R"({"a": [1, {"b": "c"}]})", nullptr},
        ParseCase{"DuplicateKey", R"({"name": "A", "name": "B"})", "name: the key \"name\" is given twice"},
        ParseCase{"DuplicateKeySpeltWithAnEscape", R"({"a": 1, "\u0061": 2})", "a: the key \"a\" is given twice"},
        ParseCase{"DuplicateKeyDeepInside", R"({"list": [0, {"x": {"k": 1, "k": 2}}]})",
                  "list[1].x.k: the key \"k\" is given twice"},
        ParseCase{"SameKeyInTwoObjects", R"([{"k": 1}, {"k": 2}])", nullptr},
        ParseCase{"NulByteThenText", std::string("{}\n\n") + '\0' + "{\"more\": 1}",
                  "line 3: a NUL byte"},
        ParseCase{"AtTheDepthLimit", Deep(kMaxJsonDepth), nullptr},
        ParseCase{"PastTheDepthLimit", Deep(kMaxJsonDepth + 1), "[0][0][0]"},
        ParseCase{"FarPastTheDepthLimit", Deep(100000), "[0][0][0]"},
        ParseCase{"SyntaxError", "{\"a\": }", "line 1, column 7: syntax error"},
        ParseCase{"LongBadToken", "\"" + std::string(1 << 20, 'x') + "\n\"", "line 2, column 0: syntax error"}),
    [](const ::testing::TestParamInfo<ParseCase>& i) { return std::string(i.param.name); });

TEST(JsonDepth, CountsWithoutRecursing) {
    Json j = 1;
    EXPECT_FALSE(JsonDeeperThan(j, 0));
    // Each turn moves the old value into a new array, ending 200000 levels deep, where one stack
    // frame per level could overflow the stack.
    for (int i = 0; i < 200000; ++i)
        j = Json::array({std::move(j)});
    EXPECT_TRUE(JsonDeeperThan(j, kMaxJsonDepth));
    EXPECT_TRUE(JsonDeeperThan(Json::parse("[[1]]"), 1));
    // [[1]] has two levels: deeper than 1, not deeper than 2. The number inside adds none, but an
    // empty array or object counts as a level.
    EXPECT_FALSE(JsonDeeperThan(Json::parse("[[1]]"), 2));
    EXPECT_FALSE(JsonDeeperThan(Json::parse(R"({"a": [], "b": {}})"), 2));
}

TEST(JsonClip, CutsOnACharacterBoundary) {
    EXPECT_EQ(Clip("short"), "short");
    EXPECT_EQ(Clip(std::string(100, 'a'), 10), "aaaaaaaaaa…");
    // Nine letters and a two-byte é make 11 bytes; a cut at 10 would fall inside the é, so it
    // moves back to 9.
    EXPECT_EQ(Clip("aaaaaaaaaé", 10), "aaaaaaaaa…") << "é takes two bytes and would be split";
}

TEST(JsonClip, KeepsAMessageOnOneLine) {
    // A key a fuzzer wrote into a material file: its line feed split the refusal in two.
    EXPECT_EQ(Clip("\\\\\nt"), "\\\\\\nt");
    // The literal is split so that \x01 does not take the d as another hex digit.
    EXPECT_EQ(Clip(std::string("a\tb\rc\x01" "d\x7f", 8)), "a\\tb\\rc\\u0001d\\u007f");
    // Six line feeds escape to 12 characters; the first 6 are kept, which is three escapes.
    EXPECT_EQ(Clip("\n\n\n\n\n\n", 6), "\\n\\n\\n…") << "cut after escaping, so the bound holds";
}

}  // namespace
}  // namespace bf
