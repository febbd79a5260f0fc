/*
 * Exercises a registry that finds services by type, from single entries up to several registries
 * alive at once. Entries may be lent by the caller, made on first use or owned by the registry,
 * and the tests check who may remove them and in what order they end. Small local types stand in
 * for services; one kind notes its own destruction. The last test relies on creation order,
 * because the newest living registry is the one that static lookups use.
 */
#include "base/ServiceRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using base::ServiceRegistry;

namespace {

struct Clock {
    virtual ~Clock() = default;
    virtual int Now() const = 0;
};
struct FixedClock final : Clock {
    int now = 0;
    explicit FixedClock(int n) : now(n) {}
    int Now() const override { return now; }
};

// Notes its end in a shared list, so the order of ends can be checked.
struct Noted {
    std::vector<std::string>* ends;
    std::string name;
    // Declaring a destructor suppresses the implicit move, so moving a First or Second copies this
    // part, and the temporary still notes its name when it ends.
    ~Noted() { ends->push_back(name); }
};
// Two types instead of two objects of one type, because an entry is looked up by its type.
struct First : Noted {};
struct Second : Noted {};

struct Links {
    int calls = 0;
};

} // namespace

TEST(ServiceRegistry, EntriesAreFoundByTheirInterfaceAndOnlyTheProvidedOneIsWithdrawn) {
    ServiceRegistry services;
    FixedClock a(1), b(2);
    EXPECT_EQ(services.Find<Clock>(), nullptr);
    services.Provide<Clock>(a);
    EXPECT_EQ(services.Find<FixedClock>(), nullptr) << "found by the interface it was provided as";
    ASSERT_NE(services.Find<Clock>(), nullptr);
    EXPECT_EQ(services.Find<Clock>()->Now(), 1);

    services.Provide<Clock>(b); // replaces
    services.Withdraw<Clock>(a);
    ASSERT_NE(services.Find<Clock>(), nullptr) << "a stale owner cannot withdraw the current entry";
    EXPECT_EQ(services.Find<Clock>()->Now(), 2);
    services.Withdraw<Clock>(b);
    EXPECT_EQ(services.Find<Clock>(), nullptr);

    // Records of links are made on first use and shared by whoever fills them in.
    services.Get<Links>().calls = 3;
    EXPECT_EQ(services.Get<Links>().calls, 3);
    EXPECT_EQ(services.FindOrDefault<Links>().calls, 3);
    ServiceRegistry empty;
    // The 3 was stored in the other registry. This one has no record, so the lookup gives a
    // default one instead of a null.
    EXPECT_EQ(empty.FindOrDefault<Links>().calls, 0);
}

TEST(ServiceRegistry, OwnedEntriesAndPublishedSingletonsEndWithTheRegistry) {
    std::vector<std::string> ends;
    static Links* instance = nullptr;
    Links other;
    {
        ServiceRegistry services;
        services.Emplace<First>(First{{&ends, "first"}});
        auto& second = services.Emplace<Second>(Second{{&ends, "second"}});
        EXPECT_EQ(services.Find<Second>(), &second);
        // Publishing fills the slot at once and ties it to the registry, which sets it back to
        // null at its end if it still holds the published pointer.
        services.Publish(instance, services.Get<Links>());
        EXPECT_EQ(instance, services.Find<Links>());
        ends.clear(); // the moved-from temporaries
    }
    EXPECT_EQ(ends, (std::vector<std::string>{"second", "first"})) << "the last made ends first";
    EXPECT_EQ(instance, nullptr);

    // A slot that someone else took over meanwhile is left alone.
    {
        ServiceRegistry services;
        Links mine;
        services.Publish(instance, mine);
        instance = &other;
    }
    EXPECT_EQ(instance, &other);
}

TEST(ServiceRegistry, TheCurrentOneIsTheNewestAliveAndOnceFlagsFollowIt) {
    // Holds only while no earlier test has left a registry alive.
    EXPECT_EQ(ServiceRegistry::Current(), nullptr);
    bool done = false;
    uint64_t under = 0;
    auto outer = std::make_unique<ServiceRegistry>();
    FixedClock a(1), b(2);
    outer->Provide<Clock>(a);
    EXPECT_EQ(ServiceRegistry::FindCurrent<Clock>(), &a);
    // Called once while done is still false, so that under can take note of the outer registry.
    // Later calls under the same registry then leave done as it is.
    ServiceRegistry::ForgetIfStale(done, under);
    done = true;
    ServiceRegistry::ForgetIfStale(done, under);
    EXPECT_TRUE(done) << "still the registry it was set under";
    {
        ServiceRegistry inner;
        EXPECT_EQ(ServiceRegistry::Current(), &inner);
        EXPECT_EQ(ServiceRegistry::FindCurrent<Clock>(), nullptr) << "nothing of the older one shows through";
        inner.Provide<Clock>(b);
        EXPECT_EQ(ServiceRegistry::FindCurrent<Clock>()->Now(), 2);
        // under still refers to the outer registry while inner is current, so done is cleared and
        // the guarded setup would run again.
        ServiceRegistry::ForgetIfStale(done, under);
        EXPECT_FALSE(done) << "a newer registry sets its service up again";
        EXPECT_NE(inner.Serial(), outer->Serial());
    }
    EXPECT_EQ(ServiceRegistry::Current(), outer.get());
    // Ended out of order: the newest one alive stays current.
    auto newer = std::make_unique<ServiceRegistry>();
    // outer is the older of the two, so its end must take it out from beneath newer without
    // changing which one is current.
    outer.reset();
    EXPECT_EQ(ServiceRegistry::Current(), newer.get());
    newer.reset();
    EXPECT_EQ(ServiceRegistry::Current(), nullptr);
    // With no registry alive there is nothing to look in, and a default record is returned.
    EXPECT_EQ(ServiceRegistry::CurrentOrDefault<Links>().calls, 0);
}
