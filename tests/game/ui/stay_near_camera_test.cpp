/*
 * Tests an object that follows the camera in whole steps of a period in x and z, counted from
 * where it first stood, and keeps its own height. Each check moves the camera, runs one frame and
 * reads the follower's position.
 */
#include "game/ui/stay_near_camera.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/core/world.h"
#include "platform/ui/camera.h"
#include "tests/game/support/game_world.h"

namespace bf {
namespace {

class StayNearCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::StartGameWorld(world);
        GameObject* cam = world.CreateObject("Camera");
        cam->tag = "MainCamera";
        eye = cam->AddComponent<Camera>()->transform();
        GameObject* shafts = world.CreateObject("Shafts");
        shafts->transform()->SetPosition({3, -11, -2});
        follower = shafts->AddComponent<StayNearCamera>();
        follower->period = 25;
    }
    void TearDown() override {
        ResetProcessState();
        ResetGameState();
        World::SetCurrent(nullptr);
    }
    Vector3 After(const Vector3& camera) {
        eye->SetPosition(camera);
        world.Frame(0.125);
        return follower->transform()->position();
    }

    World world;
    Transform* eye = nullptr;
    StayNearCamera* follower = nullptr;
};

// The offset from the start is divided by 25 and rounded. Camera x 15 gives 12/25 = 0.48, so no
// step; 16 gives 0.52, one step to 28; -60 gives -2.52, three steps back to -72; z 80 gives 3.28,
// three steps to 73.
TEST_F(StayNearCameraTest, FollowsByWholePeriodsFromWhereTheSceneLaidItAndKeepsItsHeight) {
    struct Case {
        Vector3 camera, expected;
    };
    for (const Case& c :
         {Case{{3, 5, -2}, {3, -11, -2}}, Case{{15, 5, -2}, {3, -11, -2}}, Case{{16, 5, -2}, {28, -11, -2}},
          Case{{-60, -40, 80}, {-72, -11, 73}}, Case{{3, 0, -2}, {3, -11, -2}}}) {
        EXPECT_EQ(After(c.camera), c.expected) << "camera at " << c.camera.x << ", " << c.camera.z;
    }
}

// A period of 0 can't be divided by. In the second half the period is 25 again, so an active
// camera would have moved the follower to x 203 and z 198.
TEST_F(StayNearCameraTest, WithoutAPeriodOrACameraItStaysPut) {
    follower->period = 0;
    EXPECT_EQ(After({200, 0, 200}), (Vector3{3, -11, -2}));
    follower->period = 25;
    eye->gameObject()->SetActive(false);
    EXPECT_EQ(After({200, 0, 200}), (Vector3{3, -11, -2}));
}

}  // namespace
}  // namespace bf
