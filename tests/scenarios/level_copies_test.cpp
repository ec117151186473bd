#include <cmath>

#include "platform/core/loader.h"
#include "tests/scenarios/level_fixture.h"

namespace bf::test {
namespace {

// Where two dumps differ, or "" when they agree; numbers agree within float rounding (the copy
// through data normalises rotations again, which moves their last bits).
std::string Difference(const Json& a, const Json& b, const std::string& at) {
    if (a.is_number() && b.is_number()) {
        const double x = a.get<double>(), y = b.get<double>();
        return std::fabs(x - y) <= 1e-4 * std::max(1.0, std::fabs(x))
                   ? ""
                   : at + ": " + a.dump() + " vs " + b.dump();
    }
    if (a.type() != b.type() || a.size() != b.size()) return at + ": " + a.dump() + " vs " + b.dump();
    if (a.is_array()) {
        for (size_t i = 0; i < a.size(); ++i)
            if (auto d = Difference(a[i], b[i], at + "[" + std::to_string(i) + "]"); !d.empty()) return d;
        return "";
    }
    if (a.is_object()) {
        for (auto& [key, value] : a.items()) {
            if (!b.contains(key)) return at + "." + key + ": missing";
            if (auto d = Difference(value, b[key], at + "." + key); !d.empty()) return d;
        }
        return "";
    }
    return a == b ? "" : at + ": " + a.dump() + " vs " + b.dump();
}

using LevelCopies = LevelScenario;

// Every object of the level, copied field by field, is the same hierarchy with the same values as
// its copy through data (written out with references as paths; both copies lie on one inactive
// shelf, so their paths are the same and neither wakes).
TEST_F(LevelCopies, EveryObjectCopiesAsItWouldThroughData) {
    Frames(2);
    GameObject* shelf = world->CreateObject("Shelf");
    shelf->SetActive(false);
    std::vector<GameObject*> originals;
    for (GameObject* root : world->Roots())
        if (root != shelf && root->name != "__templates") originals.push_back(root);
    ASSERT_GT(originals.size(), 10u);
    for (GameObject* original : originals) {
        GameObject* direct = Instantiate(*original, shelf->transform());
        ASSERT_NE(direct, nullptr) << original->name;
        const Json directData = SerializeObject(*direct);
        world->DestroyImmediate(direct);
        GameObject* throughData = InstantiateThroughData(*original, shelf->transform());
        ASSERT_NE(throughData, nullptr) << original->name;
        EXPECT_EQ(Difference(directData, SerializeObject(*throughData), original->name), "");
        world->DestroyImmediate(throughData);
    }
}

}  // namespace
}  // namespace bf::test
