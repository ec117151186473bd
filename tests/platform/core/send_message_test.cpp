// Messages by name: every component that has the method receives it once, also when receivers
// send messages in turn or add components while the message is under way.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/core/world.h"

namespace bf {
namespace {

class Ear : public Behaviour {
public:
    int heard = 0;
    std::function<void(Ear&)> onPing;
    void Ping() {
        ++heard;
        if (onPing) onPing(*this);
    }
    static void Bind(TypeBuilder<Ear>& t) { t.base<Behaviour>().method("Ping", &Ear::Ping); }
};

class SendMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        World::SetCurrent(&w);
        RegisterCoreTypes();
        Registry::Register<Ear>("Ear");
    }
    void TearDown() override { World::SetCurrent(nullptr); }
    GameObject* WithEars(const char* name, int n) {
        GameObject* go = w.CreateObject(name);
        for (int i = 0; i < n; ++i)
            go->AddComponent<Ear>();
        return go;
    }
    static int Heard(const GameObject* go) {
        int sum = 0;
        for (Ear* e : go->GetComponents<Ear>())
            sum += e->heard;
        return sum;
    }
    World w;
};

TEST_F(SendMessageTest, MessageSentByAReceiverReachesItsObjectAndTheFirstMessageGoesOn) {
    GameObject* a = WithEars("A", 3);
    // More receivers on the inner object than on the outer one: its list is the longer.
    GameObject* b = WithEars("B", 6);
    int innerReceived = 0;
    a->GetComponents<Ear>()[0]->onPing = [&](Ear&) { innerReceived = b->SendMessage("Ping"); };

    EXPECT_EQ(a->SendMessage("Ping"), 3);

    EXPECT_EQ(innerReceived, 6);
    EXPECT_EQ(Heard(a), 3);
    EXPECT_EQ(Heard(b), 6);
}

TEST_F(SendMessageTest, ReceiverSendingToItsOwnObjectAgainIsReachedAtEachLevel) {
    GameObject* a = WithEars("A", 2);
    int depth = 0;
    a->GetComponents<Ear>()[1]->onPing = [&](Ear&) {
        if (++depth < 3) a->SendMessage("Ping");
    };
    EXPECT_EQ(a->SendMessage("Ping"), 2);
    EXPECT_EQ(Heard(a), 6);
}

TEST_F(SendMessageTest, ComponentsAddedDuringAMessageWaitForTheNextOne) {
    GameObject* a = WithEars("A", 2);
    a->GetComponents<Ear>()[0]->onPing = [&](Ear& e) {
        e.onPing = nullptr;
        a->AddComponent<Ear>();
    };
    EXPECT_EQ(a->SendMessage("Ping"), 2);
    EXPECT_EQ(Heard(a), 2);
    EXPECT_EQ(a->SendMessage("Ping"), 3);
    EXPECT_EQ(Heard(a), 5);
}

}  // namespace
}  // namespace bf
