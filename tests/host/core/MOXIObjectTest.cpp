/*
 * Drives a reference-counted object through its whole life against a fake core: creation with one
 * reference, registration, sharing, and the final release with its cleanup, hooks and deletion.
 * The object and its hooks write to one event log, so the order of those steps can be compared as
 * a single list. Each test declares the core and the log before the object, because the last
 * entries are written while the object goes. No test deletes an object itself; the Release that
 * drops the last reference does that. The last two tests repeat the sharing and the release with
 * several threads at work.
 */
#include "host/core/MOXIObject.h"

#include "host/core/ObjectRef.h"
#include "tests/host/core/FakeObjectCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace QVMOXI
{
namespace
{

using test::EventLog;
using test::FakeObjectCore;
using test::LoggingObject;
using Entries = std::vector<std::string>;

/** A hook that logs the call and may act on the going object. */
class LoggingHook : public QVNS::IObjectHook
{
  public:
    LoggingHook(EventLog& log, std::string name) : log_(log), name_(std::move(name)) {}
    // Logs before it runs the callback, so the entry stands whatever the callback does to the hook
    // set. Being noexcept, it would end the process if a callback threw.
    void OnObjectFinalRelease(QVNS::IObject* object) noexcept override
    {
        log_.Add(name_ + " told");
        seen = object;
        if (onCall)
            onCall(object);
    }
    QVNS::IObject* seen = nullptr;
    // Empty by default, and then the hook only logs. A test sets it to act in the middle of the
    // final release.
    std::function<void(QVNS::IObject*)> onCall;

  private:
    // Held by reference, so the log must outlive the hook.
    EventLog& log_;
    std::string name_;
};

// The top bit makes no difference: 0x8200 and 0x0200 are both optional. The low byte is free, as
// 0x8206 and 0x82FF show, while 0x0300 fails on its high byte.
TEST(MOXIObjectTest, KindsWithTwoInTheHighByteAreOptional)
{
    struct Case
    {
        uint16_t kind;
        bool optional;
    };
    const Case cases[] = {{0x8200, true},  {0x8206, true}, {0x82FF, true},  {0x0200, true},
                          {0x8001, false}, {8, false},     {0x800B, false}, {0x0300, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(CMOXIObject::IsOptionalKind(c.kind), c.optional);
    }
}

TEST(MOXIObjectTest, ConstructionDefaults)
{
    FakeObjectCore core;
    EventLog log;
    auto* object = new LoggingObject(&core, log, "a", 0x8001);
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_EQ(object->GetObjectType(), 0x8001u);
    EXPECT_EQ(object->GetObjectID(), 0u);
    EXPECT_EQ(object->GetUserData(), 0u);
    EXPECT_EQ(object->GetUserData2(), 0u);
    EXPECT_EQ(object->GetObject(), object);
    EXPECT_EQ(object->GetCore(), &core);
    EXPECT_EQ(object->GetMOXI(), nullptr);
    EXPECT_FALSE(object->IsOptional());

    // The ID stays 0 until registration hands one out. The argument comes back as the release
    // level, here 5.
    ASSERT_TRUE(object->Register(5));
    EXPECT_NE(object->GetObjectID(), 0u);
    EXPECT_EQ(object->GetReleaseLevel(), 5u);
    object->Release();
}

TEST(MOXIObjectTest, ReleasedTwiceAfterOneAddRefIsDeletedOnceAtTheSecond)
{
    FakeObjectCore core;
    EventLog log;
    auto* object = new LoggingObject(&core, log, "a");
    ASSERT_TRUE(object->Register(40));
    EXPECT_EQ(core.registry.GetCount(), 1u);

    // The count goes 1, 2, 1 and then to the final release. The empty log after the first Release
    // proves that neither cleanup nor deletion starts early.
    EXPECT_EQ(object->AddRef(), 2);
    object->Release();
    EXPECT_EQ(log.Entries(), Entries{});
    object->Release();
    EXPECT_EQ(log.Entries(), (Entries{"a cleanup", "a deleted"}));
    EXPECT_EQ(core.registry.GetCount(), 0u);
}

TEST(MOXIObjectTest, FinalReleaseRunsCleanupThenHooksInOrderThenDeletes)
{
    FakeObjectCore core;
    EventLog log;
    auto* object = new LoggingObject(&core, log, "a");
    ASSERT_TRUE(object->Register(0));
    LoggingHook first(log, "first");
    LoggingHook second(log, "second");
    // Read after Register, so that a lock taken by the registration does not enter the difference
    // checked below.
    const int locksBefore = core.locks.load();
    EXPECT_TRUE(object->AddHook(&first));
    EXPECT_TRUE(object->AddHook(&second));
    EXPECT_TRUE(object->AddHook(&first));          // present: kept once
    EXPECT_EQ(core.locks.load(), locksBefore + 3); // each under the core lock

    uint32_t idSeenByHook = 0;
    int32_t countSeenByHook = 0;
    // Set on the second hook, so the values are taken late in the walk, after cleanup and after
    // the first hook has been told.
    second.onCall = [&](QVNS::IObject* going)
    {
        idSeenByHook = going->GetObjectID();
        countSeenByHook = going->GetObject()->GetRefCount();
    };
    object->Release();

    EXPECT_EQ(log.Entries(), (Entries{"a cleanup", "first told", "second told", "a deleted"}));
    EXPECT_NE(idSeenByHook, 0u); // still registered while the hooks run
    // The count reads -1 while the object is being finalised, which tells this state apart from
    // any live count.
    EXPECT_EQ(countSeenByHook, -1);
    // Two application calls match the two hooks told; the repeated AddHook of the first one added
    // no third.
    EXPECT_EQ(core.applicationCalls.GetCount(), 2u);
    EXPECT_EQ(core.registry.GetCount(), 0u);
}

TEST(MOXIObjectTest, TheFinalReleaseHoldsTheCoreLockButAnEarlierOneDoesNot)
{
    FakeObjectCore core;
    EventLog log;
    auto* object = new LoggingObject(&core, log, "a");
    object->AddRef();
    const int locksBefore = core.locks.load();
    object->Release(); // not the last: no lock
    EXPECT_EQ(core.locks.load(), locksBefore);
    bool heldInCleanup = false;
    // Sampled from inside the cleanup, since the lock is held only while Release runs and is free
    // again once it returns.
    object->onCleanup = [&] { heldInCleanup = core.mutex.IsHeldByCurrentThread(); };
    object->Release();
    EXPECT_TRUE(heldInCleanup) << "finalisation cannot race the protocol thread's lookups";
    EXPECT_FALSE(core.mutex.IsHeldByCurrentThread());
}

// The set goes through {first, second}, {first}, {}, {second}, {} and {second}. The first hook
// must be gone at the end although no call removes it by name.
TEST(MOXIObjectTest, NullHookRemovesEveryHook)
{
    FakeObjectCore core;
    EventLog log;
    auto* object = new LoggingObject(&core, log, "a");
    LoggingHook first(log, "first");
    LoggingHook second(log, "second");
    object->AddHook(&first);
    object->AddHook(&second);
    object->RemoveHook(&second);
    object->AddHook(nullptr);
    object->AddHook(&second);
    object->RemoveHook(nullptr);
    object->AddHook(&second);
    object->Release();
    EXPECT_EQ(log.Entries(), (Entries{"a cleanup", "second told", "a deleted"}));
}

TEST(MOXIObjectTest, ReleaseAndAddRefDuringFinalisationDoNothing)
{
    FakeObjectCore core;
    EventLog log;
    auto* object = new LoggingObject(&core, log, "a");
    LoggingHook hook(log, "hook");
    // Starts at a value AddRef does not return here, so the check for 0 also proves that the hook
    // ran.
    int32_t addRefResult = 99;
    hook.onCall = [&](QVNS::IObject* going)
    {
        CMOXIObject* self = going->GetObject();
        // A refused AddRef returns 0 and takes no reference, so a caller has to look at the result
        // before it relies on the object.
        addRefResult = self->AddRef(); // must not revive it
        self->Release();               // count -1: ignored
        self->Release();
    };
    object->AddHook(&hook);
    object->Release();
    EXPECT_EQ(addRefResult, 0);
    // The exact list shows that the two extra Release calls started no second cleanup or deletion.
    EXPECT_EQ(log.Entries(), (Entries{"a cleanup", "hook told", "a deleted"}));
}

TEST(MOXIObjectTest, AHookMayRemoveItselfAndOthersDuringTheCall)
{
    FakeObjectCore core;
    EventLog log;
    auto* object = new LoggingObject(&core, log, "a");
    LoggingHook first(log, "first");
    LoggingHook second(log, "second");
    first.onCall = [&](QVNS::IObject* going)
    {
        // The second hook is still told although it is removed here. A hook taken out during the
        // walk must therefore stay alive until Release returns.
        going->RemoveHook(&first);
        going->RemoveHook(&second);
    };
    object->AddHook(&first);
    object->AddHook(&second);
    object->Release();
    // The walk uses the set as it was when the final release began.
    EXPECT_EQ(log.Entries(), (Entries{"a cleanup", "first told", "second told", "a deleted"}));
}

// Without a core, registration fails and there is no MOXI to return, but user data, hooks and the
// full final release work as usual.
TEST(MOXIObjectTest, AnObjectWithoutCoreWorks)
{
    EventLog log;
    auto* object = new LoggingObject(nullptr, log, "a");
    LoggingHook hook(log, "hook");
    EXPECT_FALSE(object->Register(0));
    EXPECT_EQ(object->GetMOXI(), nullptr);
    object->AddHook(&hook);
    object->SetUserData(7);
    object->SetUserData2(9);
    EXPECT_EQ(object->GetUserData(), 7u);
    EXPECT_EQ(object->GetUserData2(), 9u);
    object->Release();
    EXPECT_EQ(log.Entries(), (Entries{"a cleanup", "hook told", "a deleted"}));
}

TEST(ObjectRefTest, AdoptShareCopyMoveDetach)
{
    FakeObjectCore core;
    EventLog log;
    auto* object = new LoggingObject(&core, log, "a");
    {
        // Adopt takes over the reference the object was created with, so the count stays 1. Share
        // adds its own and makes it 2.
        auto owner = QVNS::ObjectRef<CMOXIObject>::Adopt(object);
        EXPECT_EQ(object->GetRefCount(), 1);
        auto shared = QVNS::ObjectRef<CMOXIObject>::Share(object);
        EXPECT_EQ(object->GetRefCount(), 2);
        QVNS::ObjectRef<CMOXIObject> copy = shared;
        EXPECT_EQ(object->GetRefCount(), 3);
        // A move hands the reference on: the count stays 3 and the source is left empty.
        QVNS::ObjectRef<CMOXIObject> moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(object->GetRefCount(), 3);
        shared.Reset();
        EXPECT_EQ(object->GetRefCount(), 2);
        // Detach gives up the pointer without releasing it, so the count stays 2 and the caller
        // owes one release. Adopting the pointer again settles that debt.
        CMOXIObject* handed = moved.Detach();
        EXPECT_EQ(handed, object);
        EXPECT_EQ(object->GetRefCount(), 2);
        auto back = QVNS::ObjectRef<CMOXIObject>::Adopt(handed);
        copy = back;
        EXPECT_EQ(object->GetRefCount(), 3);
    }
    // The references left at the closing brace are those of owner, copy and back. Dropping these
    // three leads to exactly one final release.
    EXPECT_EQ(log.Entries(), (Entries{"a cleanup", "a deleted"}));
    EXPECT_FALSE(QVNS::ObjectRef<CMOXIObject>::Share(nullptr));
}

// The creation reference is kept until all threads are joined, so none of the 4 x 2000 share and
// release pairs can reach the final release. A lost update would show as a count other than 1.
TEST(MOXIObjectTest, ConcurrentReferencesEndInOneFinalRelease)
{
    FakeObjectCore core;
    EventLog log;
    auto* object = new LoggingObject(&core, log, "a");
    ASSERT_TRUE(object->Register(0));
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread)
        threads.emplace_back(
            [object]
            {
                for (int round = 0; round < kRounds; ++round)
                {
                    auto ref = QVNS::ObjectRef<CMOXIObject>::Share(object);
                    ASSERT_TRUE(ref);
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(object->GetRefCount(), 1);
    object->Release();
    EXPECT_EQ(log.Entries(), (Entries{"a cleanup", "a deleted"}));
}

// A structure that finds objects under the core lock, as the host's
// collections do. The object unlinks itself in its cleanup under that lock.
TEST(MOXIObjectTest, AFinderUnderTheCoreLockNeverRevivesAGoingObject)
{
    FakeObjectCore core;
    EventLog log;
    constexpr int kRounds = 300;
    for (int round = 0; round < kRounds; ++round)
    {
        CMOXIObject* listed = nullptr;
        auto* object = new LoggingObject(&core, log, "x");
        object->onCleanup = [&]
        {
            // The final release already holds the core lock when it runs the cleanup, so the lock
            // must allow the same thread to take it again.
            CCoreLock lock(&core);
            listed = nullptr;
        };
        {
            CCoreLock lock(&core);
            listed = object;
        }
        // Holds the finder back until the main thread is about to release, so that the two overlap
        // as much as possible.
        std::atomic<bool> go{false};
        std::thread finder(
            [&]
            {
                while (!go.load())
                    std::this_thread::yield();
                for (int attempt = 0; attempt < 50; ++attempt)
                {
                    // Declared outside the locked block, so the reference is dropped after the
                    // lock has been let go. That drop may be the last one and then runs the
                    // finalisation on this thread.
                    QVNS::ObjectRef<CMOXIObject> found;
                    {
                        CCoreLock lock(&core);
                        if (listed == nullptr)
                            return;
                        // Sharing has to happen under the lock that guards the list. Otherwise the
                        // object could be deleted between reading the pointer and taking the
                        // reference.
                        found = QVNS::ObjectRef<CMOXIObject>::Share(listed);
                    }
                    // Share comes back empty when the last reference is already gone but the
                    // cleanup has not yet unlinked the object.
                    if (found)
                        found->SetUserData(1); // a held reference keeps it alive
                }
            });
        go = true;
        object->Release(); // without the core lock, racing with the finder
        // The finder uses this round's locals by reference, so it must end before they go out of
        // scope.
        finder.join();
    }
    const Entries entries = log.Entries();
    // One deletion and one cleanup per round, whichever thread dropped the last reference.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "x deleted"), kRounds);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "x cleanup"), kRounds);
    EXPECT_EQ(core.registry.GetCount(), 0u);
}

} // namespace
} // namespace QVMOXI
