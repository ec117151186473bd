/*
 * Copies a small hierarchy with Instantiate and checks that registered fields arrive unchanged,
 * that references into the copied tree lead to the matching copies, and that references out of it
 * keep their targets. The Copying fixture registers the types, sets project tags and layers and
 * builds the original; the tests then compare a copy with the fixture's pointers. What gets copied
 * depends on the Bind functions, so the types must be registered before anything is instantiated.
 * One test also holds the direct copy against the one made through data.
 */
#include <gtest/gtest.h>

#include "platform/core/loader.h"
#include "platform/core/project.h"
#include "platform/core/registry.h"
#include "platform/core/time.h"
#include "platform/core/world.h"

namespace bf {
namespace {

enum class Mood { Calm = 0, Angry = 1 };

// A plain struct kept in a vector, so its holder shows whether a reference is found and remapped
// two levels down, inside a struct inside a list.
struct Loot {
    std::string key;
    int amount = 0;
    Ref<GameObject> holder;
    static void Bind(TypeBuilder<Loot>& t) {
        t.field("key", &Loot::key).field("amount", &Loot::amount).field("holder", &Loot::holder);
    }
};

// Carries many kinds of field side by side: numbers, an enum, text, structs, lists, a map, and
// references to four different types.
class Holder : public Behaviour {
public:
    float speed = 1;
    Mood mood = Mood::Calm;
    std::string label;
    Color tint;
    Quaternion facing{1, 0, 0, 0};
    std::vector<Loot> loot;
    std::map<std::string, int> counts;
    std::vector<int> flags;
    std::vector<Ref<Holder>> friends;
    Ref<Holder> partner;
    Ref<Transform> anchor;
    Ref<GameObject> outside;
    // Typed as the base class, so it can point to any component; the fixture aims it at a Plain.
    Ref<Component> any;
    int notCopied = 0;  // not registered: a copy starts from the default
    static void Bind(TypeBuilder<Holder>& t) {
        t.base<Behaviour>()
            .field("speed", &Holder::speed)
            .field("mood", &Holder::mood)
            .field("label", &Holder::label)
            .field("tint", &Holder::tint)
            .field("facing", &Holder::facing)
            .field("loot", &Holder::loot)
            .field("counts", &Holder::counts)
            .field("flags", &Holder::flags)
            .field("friends", &Holder::friends)
            .field("partner", &Holder::partner)
            .field("anchor", &Holder::anchor)
            .field("outside", &Holder::outside)
            .field("any", &Holder::any);
    }
};

class Plain : public Behaviour {
public:
    int value = 0;
    static void Bind(TypeBuilder<Plain>& t) { t.base<Behaviour>().field("value", &Plain::value); }
};

// A component made by code only, never registered.
class CodeOnly : public Behaviour {};

// A hierarchy whose fields differ from every default: Boat (Holder, Plain) with Deck (Holder,
// disabled) and an inactive Hold below it; references point inside and outside.
class Copying : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        World::SetCurrent(&w);
        RegisterCoreTypes();
        RegisterEnum<Mood>("Mood", {{"Calm", Mood::Calm}, {"Angry", Mood::Angry}});
        Registry::Register<Loot>("Loot");
        Registry::Register<Holder>("Holder");
        Registry::Register<Plain>("Plain");
        // Project settings are shared by the whole program. They are kept here and restored in
        // TearDown, so the tags and layers below do not reach other tests.
        saved = Project::Get();
        ProjectSettings settings;
        settings.tags = {"Untagged", "Ship"};
        // The index in this list is the layer number: "Boats" sits at index 4, the value given to
        // boat->layer below.
        settings.layers = {"Default", "", "", "", "Boats"};
        Project::Set(settings);
        harbour = w.CreateObject("Harbour");
        boat = w.CreateObject("Boat");
        boat->tag = "Ship";
        boat->layer = 4;
        // Position, rotation and scale all differ from a new object's, so a world position below
        // Boat is not the same as a local one.
        boat->transform()->localPosition = {3, -2, 7};
        boat->transform()->localRotation = Quat::Euler({0, 90, 0});
        boat->transform()->localScale = {2, 2, 2};
        deck = w.CreateObject("Deck", boat->transform());
        deck->transform()->localPosition = {0, 1, 0};
        hold = w.CreateObject("Hold", deck->transform());
        hold->SetActive(false);
        top = boat->AddComponent<Holder>();
        plain = boat->AddComponent<Plain>();
        plain->value = 41;
        under = deck->AddComponent<Holder>();
        under->SetEnabled(false);
        hold->AddComponent<Plain>()->value = 5;

        top->speed = 4.5f;
        top->mood = Mood::Angry;
        top->label = "flagship";
        top->tint = {0.25f, 0.5f, 0.75f, 1};
        top->facing = Quat::Euler({0, 90, 0});
        // Of the two holders, Deck lies inside the Boat hierarchy and Harbour outside it, so one
        // list needs both treatments: the first is remapped, the second kept.
        top->loot = {{"fish", 3, Ref<GameObject>(deck)}, {"gold", 9, Ref<GameObject>(harbour)}};
        top->counts = {{"trips", 2}, {"wrecks", 1}};
        top->flags = {4, 0, 6};
        // The empty second entry checks that a null reference keeps its place in the list instead
        // of being dropped.
        top->friends = {Ref<Holder>(under), Ref<Holder>(nullptr)};
        top->partner = under;
        top->anchor = hold->transform();
        top->outside = harbour;
        top->any = plain;
        top->notCopied = 8;
        // Points back at top while top->partner points here. Whichever is copied first refers to a
        // component that has no copy yet, so references can be settled only when both copies
        // exist.
        under->partner = top;
        // Despite the field's name, this target lies inside the tree: Deck is the very object that
        // under sits on.
        under->outside = deck;
        under->any = hold->GetComponent<Plain>();
    }

    void TearDown() override { Project::Set(saved); }

    ProjectSettings saved;
    World w;
    GameObject* harbour = nullptr;
    GameObject* boat = nullptr;
    GameObject* deck = nullptr;
    GameObject* hold = nullptr;
    Holder* top = nullptr;
    Plain* plain = nullptr;
    Holder* under = nullptr;
};

// Follows each kind of value and reference from Boat to its copy. For example, top->partner is
// under, so the copy's partner must be the Holder on the copied Deck, neither the original nor
// null.
TEST_F(Copying, CopiesEveryFieldAndRemapsReferencesInside) {
    GameObject* copy = Instantiate(*boat);
    ASSERT_TRUE(copy);
    auto* ctop = copy->GetComponent<Holder>();
    auto* cplain = copy->GetComponent<Plain>();
    // Only the root's name changes, to "Boat(Clone)"; children keep theirs and can be found by the
    // same paths in the copy.
    GameObject* cdeck = copy->transform()->Find("Deck")->gameObject();
    GameObject* chold = copy->transform()->Find("Deck/Hold")->gameObject();
    auto* cunder = cdeck->GetComponent<Holder>();
    ASSERT_TRUE(ctop && cplain && cunder);

    EXPECT_EQ(copy->name, "Boat(Clone)");
    EXPECT_EQ(copy->tag, "Ship");
    EXPECT_EQ(copy->layer, 4);
    EXPECT_FALSE(chold->activeSelf());
    EXPECT_FALSE(cunder->enabled());
    EXPECT_EQ(cdeck->transform()->localPosition, Vector3(0, 1, 0));
    EXPECT_EQ(copy->transform()->localScale, Vector3(2, 2, 2));
    EXPECT_EQ(ctop->speed, 4.5f);
    EXPECT_EQ(ctop->mood, Mood::Angry);
    EXPECT_EQ(ctop->label, "flagship");
    EXPECT_EQ(ctop->tint, top->tint);
    EXPECT_EQ(ctop->facing, top->facing);  // exact, not through Euler angles
    EXPECT_EQ(ctop->counts, top->counts);
    EXPECT_EQ(ctop->flags, top->flags);
    // The original holds 8 here. Since the field is not registered, the copy shows the 0 of its
    // initialiser.
    EXPECT_EQ(ctop->notCopied, 0);
    EXPECT_EQ(cplain->value, 41);
    EXPECT_EQ(chold->GetComponent<Plain>()->value, 5);
    ASSERT_EQ(ctop->loot.size(), 2u);
    EXPECT_EQ(ctop->loot[0].key, "fish");
    EXPECT_EQ(ctop->loot[1].amount, 9);
    // Inside the copied hierarchy: the copies.
    EXPECT_EQ(ctop->loot[0].holder.get(), cdeck);
    EXPECT_EQ(ctop->partner.get(), cunder);
    EXPECT_EQ(cunder->partner.get(), ctop);
    EXPECT_EQ(ctop->anchor.get(), chold->transform());
    EXPECT_EQ(ctop->any.get(), cplain);
    EXPECT_EQ(cunder->outside.get(), cdeck);
    EXPECT_EQ(cunder->any.get(), chold->GetComponent<Plain>());
    ASSERT_EQ(ctop->friends.size(), 2u);
    EXPECT_EQ(ctop->friends[0].get(), cunder);
    EXPECT_EQ(ctop->friends[1].get(), nullptr);
    // Outside: the same targets.
    EXPECT_EQ(ctop->loot[1].holder.get(), harbour);
    EXPECT_EQ(ctop->outside.get(), harbour);
    // The original is untouched.
    EXPECT_EQ(top->partner.get(), under);
    // Remapping must write to the copy alone; if it touched the source, this would read the copied
    // deck.
    EXPECT_EQ(top->loot[0].holder.get(), deck);
}

// Without a parent the copy becomes a root and keeps its world position. Deck sits at (0, 1, 0)
// under a Boat at (3, -2, 7) with scale 2, turned about y only, so the copy stands at (3, 0, 7).
TEST_F(Copying, PlacesTheCopyAtTheOriginalOrUnderTheGivenParent) {
    GameObject* free = Instantiate(*deck);
    ASSERT_TRUE(free);
    EXPECT_EQ(free->transform()->parent(), nullptr);
    // Compared with a tolerance, because the world position comes out of floating-point rotation
    // and scaling.
    EXPECT_NEAR(Distance(free->transform()->position(), deck->transform()->position()), 0.0f, 1e-5f);
    GameObject* placed = Instantiate(*deck, harbour->transform());
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->transform()->parent(), harbour->transform());
    // With a parent given, the local position is kept instead, (0, 1, 0) below Harbour, so the
    // place in the world changes.
    EXPECT_EQ(placed->transform()->localPosition, Vector3(0, 1, 0));
}

// The copy made directly and the copy made through data are the same hierarchy with the same
// field values (written out, references as paths, the two copies having the same paths).
TEST_F(Copying, DirectCopyMatchesTheCopyThroughData) {
    GameObject* direct = Instantiate(*boat);
    GameObject* throughData = InstantiateThroughData(*boat);
    ASSERT_TRUE(direct && throughData);
    // The texts are compared whole, so a registered field that one way of copying treats
    // differently from the other fails here; the indentation puts the difference on a line of its
    // own.
    EXPECT_EQ(SerializeObject(*direct).dump(1), SerializeObject(*throughData).dump(1));
}

// A component of a type the registry does not know is not copied: references to it read null in
// the copy, and references to the components after it still reach their own copies.
TEST_F(Copying, ReferencesToAComponentLeftOutReadNull) {
    // Added before the Plain below, so the copied Deck has one component fewer ahead of that
    // Plain. Pairing originals with copies by position alone would go wrong from here on.
    deck->AddComponent<CodeOnly>();
    auto* kept = deck->AddComponent<Plain>();
    kept->value = 77;
    // The target lies inside the tree but gets no copy. The copied field must read null rather
    // than go on pointing at the original's component.
    top->any = deck->GetComponent<CodeOnly>();
    top->partner = nullptr;
    under->any = kept;
    GameObject* copy = Instantiate(*boat);
    ASSERT_TRUE(copy);
    GameObject* cdeck = copy->transform()->Find("Deck")->gameObject();
    EXPECT_EQ(cdeck->GetComponent<CodeOnly>(), nullptr);
    EXPECT_EQ(copy->GetComponent<Holder>()->any.get(), nullptr);
    // any is typed as Component, so the cast checks two things at once: the reference is not null,
    // and it reached a Plain.
    Plain* ckept = dynamic_cast<Plain*>(cdeck->GetComponent<Holder>()->any.get());
    ASSERT_NE(ckept, nullptr);
    // The value 77 would match on the original as well; this line proves that the reference leads
    // to the copied object.
    EXPECT_EQ(ckept->gameObject(), cdeck);
    EXPECT_EQ(ckept->value, 77);
}

}  // namespace
}  // namespace bf
