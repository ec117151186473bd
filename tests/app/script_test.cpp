/*
 * Feeds small script texts to ParseScriptText and checks what comes back. A refused text must
 * return false with an error that opens with the file name, the line number and the reason. The
 * refusals share one parameterised test that runs over a table of cases, so another refusal needs
 * only another row. A separate plain test covers call arguments at the edge of what still fits.
 */
#include <gtest/gtest.h>

#include "app/script.h"

namespace bf {
namespace {

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters and digits.
struct ScriptCase {
    const char* name;
    std::string lines;
    // Compared as a prefix, so a case may stop early: "1: not valid JSON (column" leaves the
    // column number open.
    const char* mustSay;  // after "s.jsonl:"
};

// GoogleTest prints the parameter through this when a case fails. It must stay in the namespace of
// ScriptCase to be found.
std::ostream& operator<<(std::ostream& o, const ScriptCase& c) { return o << c.name; }

class BadScripts : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(BadScripts, AreRefusedWithTheirLineNumber) {
    const ScriptCase& c = GetParam();
    std::vector<ScriptLine> out;
    std::string error;
    EXPECT_FALSE(ParseScriptText(c.lines, "s.jsonl", out, error));
    // Searching backwards from position 0 can match only at the very start, so this is a
    // starts-with check.
    EXPECT_EQ(error.rfind(std::string("s.jsonl:") + c.mustSay, 0), 0u) << "got: " << error;
    EXPECT_LT(error.size(), 300u);
    // The JSON library's own exception prefix must not leak into the message.
    EXPECT_EQ(error.find("json.exception"), std::string::npos) << error;
}

const std::string kGood = R"({"t": 0, "do": "press", "path": "Play"})" "\n";

// The numbers lie just past a limit: 3000000000 is above the int maximum 2147483647, and 1e39 is
// above the largest float, about 3.4e38. The NUL is added as a counted std::string, because a
// plain literal would end at it.
INSTANTIATE_TEST_SUITE_P(
    Script, BadScripts,
    ::testing::Values(
        ScriptCase{"UnknownKey", kGood + R"({"t": 1, "do": "call", "path": "A", "component": "B", "method": "C", "argz": 1})",
                   "2: call: unknown key \"argz\" (call takes path, component, method, arg)"},
        ScriptCase{"TextAfterANulByte", kGood + R"({"t": 1, "do": "press", "path": "A"})" + std::string(1, '\0') + "{}",
                   "2: a NUL byte"},
        ScriptCase{"CallArgumentBeyondInt",
                   R"({"t": 1, "do": "call", "path": "A", "component": "B", "method": "C", "arg": 3000000000})",
                   "1: call: \"arg\" 3000000000 does not fit a 32-bit whole number"},
        ScriptCase{"CallArgumentBelowInt",
                   R"({"t": 1, "do": "call", "path": "A", "component": "B", "method": "C", "arg": -3000000000})",
                   "1: call: \"arg\" -3000000000 does not fit"},
        ScriptCase{"CallArgumentBeyondFloat",
                   R"({"t": 1, "do": "call", "path": "A", "component": "B", "method": "C", "arg": 1e39})",
                   "1: call: \"arg\" 1e+39 is too large for a 32-bit number"},
        ScriptCase{"PositionBeyondFloat", R"({"t": 1, "do": "move", "path": "A", "position": [1e300, 0, 0]})",
                   "1: move: \"position\" must be [x, y, z]"},
        ScriptCase{"PointerBeyondFloat", R"({"t": 1, "do": "pointer", "phase": "down", "x": 1e300, "y": 0})",
                   "1: pointer: \"x\" and \"y\" must be numbers"},
        ScriptCase{"DuplicateKey", R"({"t": 1, "t": 2, "do": "press", "path": "A"})",
                   "1: not valid JSON (t: the key \"t\" is given twice)"},
        ScriptCase{"SyntaxError", "{\"t\": 1, \"do\": ", "1: not valid JSON (column"},
        ScriptCase{"KeyWithoutAName", R"({"t": 1, "do": "key", "key": ""})",
                   "1: key: \"key\" must be a non-empty text"},
        ScriptCase{"KeyWithAnUnknownPhase", R"({"t": 1, "do": "key", "key": "F4", "phase": "hold"})",
                   "1: key: \"phase\" must be \"down\" or \"up\""},
        ScriptCase{"KeyWithAPosition", R"({"t": 1, "do": "key", "key": "F4", "x": 3})",
                   "1: key: unknown key \"x\" (key takes key, gamepad, phase)"},
        ScriptCase{"KeyAndAGamepadButtonAtOnce", R"({"t": 1, "do": "key", "key": "F4", "gamepad": "a"})",
                   "1: key: give either \"key\" or \"gamepad\""},
        ScriptCase{"GamepadButtonWithAnUnknownPhase", R"({"t": 1, "do": "key", "gamepad": "a", "phase": "held"})",
                   "1: key: \"phase\" must be \"down\" or \"up\""},
        ScriptCase{"ProbeOfNothing", R"({"t": 1, "do": "probe"})",
                   "1: probe: give \"path\", or \"component\" must be a non-empty text"},
        ScriptCase{"ProbeOfAnEmptyComponentEverywhere", R"({"t": 1, "do": "probe", "component": ""})",
                   "1: probe: give \"path\", or \"component\" must be a non-empty text"}),
    [](const ::testing::TestParamInfo<ScriptCase>& i) { return std::string(i.param.name); });

// The accepted side of the same limits: 2147483647 is the largest int, and -3.4e38 is still within
// float range.
TEST(Scripts, ArgumentsThatFitAreKept) {
    std::vector<ScriptLine> out;
    std::string error;
    ASSERT_TRUE(ParseScriptText(
        R"({"t": 0, "do": "call", "path": "A", "component": "B", "method": "C", "arg": 2147483647})" "\n"
        R"({"t": 1, "do": "call", "path": "A", "component": "B", "method": "C", "arg": -3.4e38})",
        "s.jsonl", out, error))
        << error;
    // Stops the test here if a line is missing, since out[0] is read next.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].args["arg"], 2147483647);
}

}  // namespace
}  // namespace bf
