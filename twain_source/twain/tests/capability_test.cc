// Capability records: who frees which container, locking, allocation failure.
#include "twain/capability.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "test_memory.h"
#include "twain/containers.h"
#include "twain/exceptions.h"

namespace {

using namespace twain_test;
using Twain::Capability;

using CapabilityTest = CountingMemory;

// The CountingMemory fixture counts the source manager's handles. With no container in flight, the
// capability owns its handle and must free it exactly once.
TEST_F(CapabilityTest, DroppedOutsideACallFreesItsHandleOnce) {
    {
        Capability cap(0x8801, TWON_ONEVALUE, TWTY_INT32, 6);
        EXPECT_EQ(counters().live_handles, 1);
    }
    kv_dsm_memory_counters c = counters();
    EXPECT_EQ(c.live_handles, 0);
    EXPECT_EQ(c.frees, 1u);
    EXPECT_EQ(c.foreign_frees, 0u);
}

// A default record and an id-only record both have a null handle, so destroying them calls no free
// at all.
TEST_F(CapabilityTest, RecordsWithoutAContainerFreeNothing) {
    { Capability none; }
    {
        // An id-only record gets ConType TWON_DONTCARE16.
        Capability id_only(0x1118);
        EXPECT_EQ(id_only.Cap, 0x1118);
        EXPECT_EQ(id_only.ConType, TWON_DONTCARE16);
    }
    kv_dsm_memory_counters c = counters();
    EXPECT_EQ(c.frees + c.foreign_frees, 0u);
}

TEST_F(CapabilityTest, MoveHandsOverTheHandleAndAssignmentFreesTheOldOne) {
    Capability a(0x0101, TWON_ONEVALUE, TWTY_UINT16, 6);
    TW_HANDLE first = a.hContainer;
    // The move leaves `a` with no handle, so destroying it later frees nothing twice.
    Capability b(std::move(a));
    EXPECT_EQ(handle_of(a), nullptr);
    EXPECT_EQ(handle_of(b), first);
    EXPECT_EQ(b.Cap, 0x0101);

    // Assigning over `b` frees the handle it held. Only the new range's handle stays live.
    b = Capability(0x1118, TWON_RANGE, TWTY_FIX32, 22);
    EXPECT_FALSE(kv_dsm_handle_is_live(first));
    EXPECT_EQ(b.Cap, 0x1118);
    EXPECT_EQ(b.ConType, TWON_RANGE);
    EXPECT_EQ(counters().live_handles, 1);
}

// MSG_GET on a record that came with the application's container: the reply
// replaces it in the record without freeing it, and a container the handler
// built and dropped on the way is freed.
TEST_F(CapabilityTest, DuringACallOnlyTheApplicationsContainerIsKept) {
    // This is the container the application passed in, built in source-manager memory from header
    // bytes.
    TW_HANDLE app = app_container(header(TWTY_INT32, {5}));
    TW_CAPABILITY record{0x8801, TWON_ONEVALUE, app};
    TW_HANDLE reply_handle = nullptr;
    {
        // The guard publishes `app` as this thread's container in flight and restores the previous
        // value when the scope ends.
        Twain::ContainerInFlightGuard guard(app);
        // in_place treats the application's own TW_CAPABILITY as a Capability, so changes land in
        // `record` itself.
        Capability& cap = Capability::in_place(record);
        { Capability scratch = Twain::make_enumeration_int32(0x8801, {{1, 2, 3}, 0, 0}); }
        EXPECT_EQ(counters().frees, 1u);  // the scratch container
        Capability reply = Twain::make_one_value_int32(0x8818, 300);
        reply_handle = reply.hContainer;
        // The move-assignment replaces record.hContainer with the reply and leaves `app` unfreed,
        // because it is the container in flight.
        cap = std::move(reply);
    }
    EXPECT_EQ(Twain::app_container_in_flight(), nullptr);
    EXPECT_TRUE(kv_dsm_handle_is_live(app));
    EXPECT_EQ(handle_of(record), reply_handle);
    EXPECT_EQ(record.Cap, 0x8818);
    EXPECT_EQ(record.ConType, TWON_ONEVALUE);
    // Both now belong to the application.
    kv_dsm_mem_free(app);
    kv_dsm_mem_free(record.hContainer);
    EXPECT_EQ(counters().live_handles, 0);
}

TEST_F(CapabilityTest, GuardWithdrawsTheContainerWhenTheCallThrows) {
    TW_HANDLE app = app_container(header(TWTY_INT32, {5}));
    try {
        Twain::ContainerInFlightGuard guard(app);
        // This throw is caught as CapabilityException, so ContainerException must derive from it.
        // The guard's destructor still withdraws `app` during unwinding.
        throw Twain::ContainerException();
    } catch (const Twain::CapabilityException&) {
    }
    EXPECT_EQ(Twain::app_container_in_flight(), nullptr);
    kv_dsm_mem_free(app);
}

// The builds of 1,000 GET-like calls, alternately with and without an
// application container: every reply is either moved to the application
// (which frees it) or dropped by the source (which must free it).
TEST_F(CapabilityTest, ThousandCallsLeaveNoLiveHandle) {
    for (int i = 0; i < 1000; ++i) {
        // Even iterations pass an application container, and odd ones pass a null handle with
        // ConType TWON_DONTCARE16.
        bool with_container = i % 2 == 0;
        TW_HANDLE app = with_container ? app_container(header(TWTY_INT32, {7})) : nullptr;
        TW_CAPABILITY record{0x8801, with_container ? TWON_ONEVALUE : TWON_DONTCARE16, app};
        {
            Twain::ContainerInFlightGuard guard(app);
            Capability& cap = Capability::in_place(record);
            if (with_container) {
                EXPECT_EQ(Twain::read_current_int32(cap), 7);
            }
            // This range is never handed out, so it must be freed at the end of the scope.
            Capability dropped = Twain::make_range_int32(0x8801, 0, 100, 1, 50, 60);
            // This enumeration is the source's own reply. Replacing it on the next line must free
            // it.
            cap = Twain::make_enumeration_str64(0x8801, {{Twain::Str64{}, Twain::Str64{}}, 1, 0});
            cap = Twain::make_one_value_int32(0x8801, i);  // replaces our own reply: freed
        }
        // The application frees its own container and the final reply. Anything else still live
        // would be a leak the counters report.
        if (app) kv_dsm_mem_free(app);
        kv_dsm_mem_free(record.hContainer);
    }
    kv_dsm_memory_counters c = counters();
    EXPECT_EQ(c.live_handles, 0);
    EXPECT_EQ(c.locked_handles, 0);
    EXPECT_EQ(c.lock_balance, 0);
    EXPECT_EQ(c.foreign_frees, 0u);
}

TEST_F(CapabilityTest, AllocationFailureThrowsAndHoldsNothing) {
    // The memory is set so that both constructions below fail, as the failed_allocations count of
    // 2 confirms.
    kv_dsm_fail_allocations(0, 2);
    EXPECT_THROW(Capability(0x8801, TWON_ONEVALUE, TWTY_INT32, 6), std::bad_alloc);
    EXPECT_THROW(Twain::make_one_value_bool(0x1002, Twain::Bool::True), std::bad_alloc);
    EXPECT_EQ(counters().live_handles, 0);
    EXPECT_EQ(counters().failed_allocations, 2u);
}

TEST_F(CapabilityTest, ContainerTooSmallForItsItemTypeIsRefused) {
    // One byte cannot hold even the ItemType and an INT32 Item. The size is checked before any
    // allocation is made.
    EXPECT_THROW(Capability(0x8801, TWON_ONEVALUE, TWTY_INT32, 1), std::length_error);
    EXPECT_EQ(counters().allocations, 0u);
}

TEST_F(CapabilityTest, NewContainerIsZeroedWithItsItemType) {
    // A new 10-byte array holds only its ItemType in the first two bytes, with every other byte
    // zero.
    Capability cap(0x1005, TWON_ARRAY, TWTY_UINT16, 10);
    EXPECT_EQ(bytes_of(cap.hContainer), (Bytes{4, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(CapabilityTest, LocksCheckHandleFirstThenContainerType) {
    Capability one = Twain::make_one_value_int32(0x8801, 1);
    // Each lock of a different container type throws ContainerException. Only lock_one_value
    // matches this container.
    EXPECT_THROW(one.lock_enumeration(), Twain::ContainerException);
    EXPECT_THROW(one.lock_range(), Twain::ContainerException);
    EXPECT_THROW(one.lock_array(), Twain::ContainerException);
    EXPECT_NO_THROW(one.lock_one_value());

    // With a null handle, locking throws DataException before ConType is compared.
    TW_CAPABILITY empty{0x8801, TWON_ENUMERATION, nullptr};
    Capability& cap = Capability::in_place(empty);
    EXPECT_THROW(cap.lock_enumeration(), Twain::DataException);
    EXPECT_THROW(cap.lock_one_value(), Twain::DataException);  // even when ConType differs
    EXPECT_EQ(counters().locked_handles, 0);
}

TEST_F(CapabilityTest, LockIsUndoneWhenAnAccessThrows) {
    Capability cap(0x8801, TWON_ONEVALUE, TWTY_INT32, 6);
    {
        Twain::container_lock lock = cap.lock_one_value();
        EXPECT_EQ(counters().locked_handles, 1);
        // The source manager's handle is opaque: only a place no 32-bit
        // allocation can hold is refused.
        EXPECT_EQ(lock.size(), std::nullopt);
        // An offset this far beyond any 32-bit allocation is refused even though the handle's size
        // is unknown. The read throws ContainerException and the write throws out_of_range.
        EXPECT_THROW(lock.read<TW_UINT32>(0xFFFFFFFEu), Twain::ContainerException);
        EXPECT_THROW(lock.write<TW_UINT32>(0xFFFFFFFDu, 0), std::out_of_range);
    }
    // Both throws left the scope through the lock's destructor, so no handle stays locked.
    EXPECT_EQ(counters().locked_handles, 0);
    EXPECT_EQ(counters().lock_balance, 0);
}

TEST(CapabilityDefaults, GlobalMemoryServesUntilTheSourceManagerGivesItsOwn) {
    // After the reset, the source uses global memory, which knows each handle's size. The source
    // manager's counters therefore record no allocation.
    Twain::reset_memory_functions();
    kv_dsm_reset_memory_counters();
    {
        Capability cap = Twain::make_one_value_uint16(0x0103, 2);
        // The one-value is 6 bytes: 2 for ItemType and 4 for Item.
        EXPECT_EQ(Twain::mem_size(cap.hContainer), std::optional<std::size_t>(6));
        EXPECT_EQ(Twain::read_current_uint16(cap), 2);
    }
    EXPECT_EQ(counters().allocations, 0u);
}

TEST(Exceptions, MessagesAreFixedPerClass) {
    // Each exception class returns its own fixed message from what().
    EXPECT_STREQ(Twain::Exception().what(), "General TWAIN error.");
    EXPECT_STREQ(Twain::CapabilityException().what(), "Capability handling error.");
    EXPECT_STREQ(Twain::ContainerException().what(), "Unexpected container.");
    EXPECT_STREQ(Twain::DataException().what(), "No data.");
}

}  // namespace
