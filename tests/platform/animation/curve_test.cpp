/*
 * Checks AnimationCurve as arithmetic, where keys in time order are joined by cubic Hermite
 * segments and held outside their range, and as JSON, where a Serializer reads several key forms
 * and writes a curve that reads back equal. ReadCurve is the shared way in from text; bad data
 * leaves it as a DataError.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/animation/curve.h"

namespace bf {
namespace {

struct EvalCase {
    const char* what;
    AnimationCurve curve;
    float t;
    float expected;
};

TEST(AnimationCurve, EvaluatesHermiteSegmentsAndClampsOutside) {
    const float inf = std::numeric_limits<float>::infinity();
    // A key is time, value, arriving tangent, leaving tangent. In three, time 2 is halfway from
    // the key at 1 to the key at 3, and with flat tangents the result is the mean of 2 and 0,
    // which is 1.
    const AnimationCurve tangents({{0, 0, 0, 0}, {1, 1, 3, 0}});
    const AnimationCurve three({{0, 0, 2, 2}, {1, 2, 0, 0}, {3, 0, 0, 0}});
    const EvalCase cases[] = {
        {"linear before its range", AnimationCurve::Linear(0, 0, 2, 4), -1, 0},
        {"linear inside", AnimationCurve::Linear(0, 0, 2, 4), 1, 2},
        {"linear after its range", AnimationCurve::Linear(0, 0, 2, 4), 3, 4},
        {"constant", AnimationCurve::Constant(0, 1, 5), 0.5f, 5},
        {"ease in-out middle", AnimationCurve::EaseInOut(0, 0, 1, 1), 0.5f, 0.5f},
        {"ease in-out starts slowly", AnimationCurve::EaseInOut(0, 0, 1, 1), 0.25f, 0.15625f},
        // h01(0.5) * 1 + h11(0.5) * 1 * 3 = 0.5 - 0.375
        {"arriving tangent pulls the middle down", tangents, 0.5f, 0.125f},
        {"second segment of three keys", three, 2, 1},
        {"on a key", three, 1, 2},
        {"step on an infinite tangent", AnimationCurve({{0, 7, 0, inf}, {1, 9, 0, 0}}), 0.9f, 7},
        {"single key everywhere", AnimationCurve({{2, 3, 0, 0}}), -5, 3},
        {"empty curve", AnimationCurve(), 1, 0},
        {"NaN time holds the first key", AnimationCurve::Linear(0, 1, 1, 2),
         std::numeric_limits<float>::quiet_NaN(), 1},
    };
    // EXPECT_NEAR fails on a NaN result, so the NaN case also shows that the time does not leak
    // into the value.
    for (const EvalCase& c : cases)
        EXPECT_NEAR(c.curve.Evaluate(c.t), c.expected, 1e-5f) << c.what;
}

TEST(AnimationCurve, KeysStayInTimeOrder) {
    // Keys go in out of order. Four are given but three remain, since adding at a time already
    // taken replaces that key.
    AnimationCurve c({{1, 10, 0, 0}, {0, 0, 0, 0}});
    c.AddKey({0.5f, 5, 0, 0});
    c.AddKey({1, 20, 0, 0});  // replaces the key at 1
    ASSERT_EQ(c.length(), 3);
    EXPECT_EQ(c.keys()[0].time, 0);
    EXPECT_EQ(c.keys()[1].time, 0.5f);
    EXPECT_EQ(c.keys()[2].value, 20);
    EXPECT_EQ(c.endTime(), 1);
}

AnimationCurve ReadCurve(const char* text) {
    // Error messages are built from these two: file tells where the data came from, and field is
    // the prefix, as in jump_curve[1].
    ReadContext ctx;
    ctx.file = "scenes/test.json";
    ctx.field = "jump_curve";
    AnimationCurve c;
    Serializer<AnimationCurve>::Read(Json::parse(text), c, ctx);
    return c;
}

TEST(AnimationCurve, ReadsEveryKeyForm) {
    // The last case depends on the tangent its first key leaves out. With the straight slope (4 -
    // 2) / 2 = 1 the tangent terms +0.25 and -0.25 cancel and the middle is 3; a default of 0
    // would give 2.75. In the peak case the middle key needs slope 1 on arrival and -1 on leaving.
    struct Case {
        const char* json;
        float t;
        float expected;
    } cases[] = {
        {"[[0, 1], [0.5, 0]]", 0.125f, 0.75f},              // two numbers: straight between keys
        {"[[0, 0], [1, 1], [2, 0]]", 1.25f, 0.75f},         // also across a peak
        {"[[0, 0, 0, 0], [1, 1, 0, 0]]", 0.25f, 0.15625f},  // explicit flat tangents ease
        {"[{\"time\": 0, \"value\": 2}, {\"time\": 2, \"value\": 4, \"inTangent\": 1}]", 1, 3},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ReadCurve(c.json).Evaluate(c.t), c.expected, 1e-5f) << c.json;
}

// Reading is stricter than AddKey: a repeated time is an error here, not a replacement.
TEST(AnimationCurve, BadCurveDataNamesTheFieldAndTheKey) {
    struct Case {
        const char* json;
        const char* mentions;
    } cases[] = {
        {"{\"keys\": []}", "jump_curve: expected an array of keys"},
        {"[[0, 1, 2]]", "jump_curve[0]: a key is [time, value]"},
        {"[[0, 1], [0, 2]]", "jump_curve[1]: key times must increase"},
        {"[{\"time\": 0, \"valeu\": 1}]", "jump_curve[0]: unknown key \"valeu\""},
        {"[{\"time\": 0}]", "needs both \"time\" and \"value\""},
        {"[[0, \"one\"]]", "jump_curve[0]"},
    };
    for (const Case& c : cases) {
        try {
            ReadCurve(c.json);
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const DataError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("scenes/test.json"), std::string::npos) << e.what();
        }
    }
}

TEST(AnimationCurve, WrittenCurveReadsBackEqual) {
    // The middle key has different tangents on its two sides, so one lost or swapped in writing
    // would break the equality.
    const AnimationCurve original({{0, 0, 0, 1.5f}, {0.4f, 2, -1, 0.25f}, {1, 0, 0, 0}});
    WriteContext w;
    Json j = Serializer<AnimationCurve>::Write(original, w);
    ReadContext r;
    AnimationCurve back;
    Serializer<AnimationCurve>::Read(j, back, r);
    EXPECT_TRUE(back == original) << j.dump();
}

}  // namespace
}  // namespace bf
