// The source manager stand-in as sources and applications see it: plain
// calloc'd memory locked by identity, notifications only through the
// application's registered callback, and no exception out of its C entries.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "recording_source.h"
#include "twain_dsm/dsm_control.h"

namespace {

// Armed, the next operator new of the process throws: the manager's own
// bookkeeping runs out of memory.
bool g_fail_next_new = false;

}  // namespace

// Replaces the global new for the whole test process, so the manager's own allocations go through
// it too. The flag is cleared before the throw, so exactly one allocation fails and later ones
// succeed.
void* operator new(std::size_t size) {
    if (g_fail_next_new) {
        g_fail_next_new = false;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, so a zero size asks for one byte to keep new's rule that every
    // request gets a distinct non-null pointer.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The replacement pair is malloc/free throughout, as GCC cannot see.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Every block came from malloc in the replacement new, so both deletes free it; the sized form
// ignores the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Starts from zeroed counters and returns a snapshot, so each check sees the manager's state at
// the moment it was taken.
kv_dsm_memory_counters counters() {
    kv_dsm_memory_counters c{};
    kv_dsm_get_memory_counters(&c);
    return c;
}

TEST(DsmMemory, HandlesArePlainBlocksLockedByIdentity) {
    kv_dsm_reset_memory_counters();
    TW_HANDLE h = kv_dsm_mem_allocate(6);  // a TW_ONEVALUE of a 16-bit item
    ASSERT_NE(h, nullptr);
    // Locking gives back the handle itself: the handle is the data pointer, with nothing in front
    // of it.
    EXPECT_EQ(kv_dsm_mem_lock(h), h);
    // All six bytes read zero, which shows the block comes zeroed.
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(h), static_cast<uint8_t*>(h) + 6),
              std::vector<uint8_t>(6, 0));
    EXPECT_EQ(kv_dsm_handle_size(h), 6u);
    EXPECT_EQ(counters().locked_handles, 1);
    kv_dsm_mem_unlock(h);
    kv_dsm_mem_free(h);
    const kv_dsm_memory_counters c = counters();
    EXPECT_EQ(c.live_handles, 0);
    EXPECT_EQ(c.locked_handles, 0);
    EXPECT_EQ(c.bad_locks, 0u);
}

// calloc succeeds here, but the manager's record of the new block fails on the armed operator new.
TEST(DsmMemory, BookkeepingOutOfMemoryRefusesTheAllocationWithoutLosingIt) {
    kv_dsm_reset_memory_counters();
    const int64_t live = counters().live_handles;
    // Seeded non-null so that the later null check proves the call returned null rather than
    // leaving h untouched.
    TW_HANDLE h = reinterpret_cast<TW_HANDLE>(1);
    g_fail_next_new = true;
    // The C entry must turn bad_alloc into a null result; letting it escape would fail this check.
    EXPECT_NO_THROW(h = kv_dsm_mem_allocate(64));
    // Disarmed again in case the call never reached operator new, so a later unrelated allocation
    // cannot be the one that throws.
    g_fail_next_new = false;
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(counters().failed_allocations, 1u);
    // The refused block is not counted among the live handles.
    EXPECT_EQ(counters().live_handles, live);
    // The block calloc gave is freed again (the leak checker would say otherwise).
    TW_HANDLE next = kv_dsm_mem_allocate(64);
    // Once new works again the same request succeeds.
    EXPECT_NE(next, nullptr);
    kv_dsm_mem_free(next);
}

// A loaded source to address; its own code is not involved.
class DsmCallbacks : public ::testing::Test {
protected:
    // The manager loads the test source and returns its Id in id_, and source_ gets the identity
    // that addresses it. received_ is static and shared by every test, so it is emptied here.
    void SetUp() override {
        const std::string path = std::string(KV_TEST_SOURCE_DIR) + "/twain_test_source.ds";
        ASSERT_EQ(kv_dsm_load_source(path.c_str(), &id_), 0);
        kv_dsm_source_identity(id_, &source_);
        // 77 is arbitrary; the tests check it as the destination of delivered notifications.
        app_.Id = 77;
        kv_dsm_clear_notifications();
        received_.clear();
    }
    void TearDown() override { kv_dsm_unload_source(id_); }

    // Static because the registration records take a plain function pointer. A null identity is
    // recorded as Id 0, and data holds the registered RefCon when the manager delivers.
    static TW_UINT16 on_notify(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat,
                               TW_UINT16 msg, TW_MEMREF data) {
        received_.push_back({origin ? origin->Id : 0, dest ? dest->Id : 0, dg, dat, msg, data});
        return TWRC_SUCCESS;
    }
    // A source-to-application DAT_NULL message, as a source raises an event; the manager can only
    // pass it on through the application's callback.
    TW_UINT16 notify(TW_UINT16 msg) {
        return DSM_Entry(&source_, &app_, DG_CONTROL, DAT_NULL, msg, nullptr);
    }

    struct received {
        TW_UINT32 from, to, dg;
        TW_UINT16 dat, msg;
        TW_MEMREF data;
    };
    static std::vector<received> received_;
    TW_UINT32 id_ = 0;
    TW_IDENTITY source_{}, app_{};
};
std::vector<DsmCallbacks::received> DsmCallbacks::received_;

// With no registration the send fails and on_notify never runs. The manager still logs the attempt
// as not delivered, with a failure answer.
TEST_F(DsmCallbacks, WithoutACallbackNothingIsDelivered) {
    EXPECT_EQ(notify(MSG_XFERREADY), TWRC_FAILURE);
    EXPECT_TRUE(received_.empty());
    kv_dsm_notification n{};
    // SetUp cleared the log, so exactly one entry is there to read.
    ASSERT_EQ(kv_dsm_notifications(&n, 1), 1u);
    EXPECT_EQ(n.delivered, 0);
    EXPECT_EQ(n.answer, TWRC_FAILURE);
}

TEST_F(DsmCallbacks, BothRecordsDeliverWithTheirRefCon) {
    struct record_case {
        TW_UINT16 dat;
        TW_UINTPTR ref_con;
    };
    // The second RefCon needs more than 32 bits, so with a pointer-wide TW_UINTPTR it shows that
    // DAT_CALLBACK2 does not cut the value down to 32 bits.
    for (const record_case& c : {record_case{DAT_CALLBACK, 0x12345678u},
                                 record_case{DAT_CALLBACK2, TW_UINTPTR{0x123456789ABCull}}}) {
        SCOPED_TRACE(c.dat);
        // Emptied on each pass so the size check counts only this pass's delivery.
        received_.clear();
        TW_UINT16 rc;
        if (c.dat == DAT_CALLBACK) {
            TW_CALLBACK cb{reinterpret_cast<TW_MEMREF>(&on_notify),
                           static_cast<TW_UINT32>(c.ref_con), 0};
            rc = DSM_Entry(&app_, &source_, DG_CONTROL, c.dat, MSG_REGISTER_CALLBACK, &cb);
        } else {
            TW_CALLBACK2 cb{reinterpret_cast<TW_MEMREF>(&on_notify), c.ref_con, 0};
            rc = DSM_Entry(&app_, &source_, DG_CONTROL, c.dat, MSG_REGISTER_CALLBACK, &cb);
        }
        ASSERT_EQ(rc, TWRC_SUCCESS);
        EXPECT_EQ(notify(MSG_CLOSEDSOK), TWRC_SUCCESS);
        ASSERT_EQ(received_.size(), 1u);
        // The message went from source to application, and is delivered with the source as origin
        // and application 77 as destination.
        EXPECT_EQ(received_[0].from, source_.Id);
        EXPECT_EQ(received_[0].to, 77u);
        EXPECT_EQ(received_[0].dg, DG_CONTROL);
        EXPECT_EQ(received_[0].dat, DAT_NULL);
        EXPECT_EQ(received_[0].msg, MSG_CLOSEDSOK);
        // The data argument of the delivered call is the RefCon given at registration.
        EXPECT_EQ(reinterpret_cast<TW_UINTPTR>(received_[0].data), c.ref_con);
    }
    // Another application's notification finds no callback of its own.
    TW_IDENTITY other{};
    // Application 78 registered nothing. The send fails and received_ still holds only the last
    // pass's entry.
    other.Id = 78;
    EXPECT_EQ(DSM_Entry(&source_, &other, DG_CONTROL, DAT_NULL, MSG_XFERREADY, nullptr),
              TWRC_FAILURE);
    EXPECT_EQ(received_.size(), 1u);
}

// Identity records are packed to two bytes, so an application may hand one
// at an even address that is no multiple of four.
TEST_F(DsmCallbacks, IdentitiesAlignedToTwoBytesOnlyAreRead) {
    // The buffer starts at a multiple of eight, so offset 2 is even but never a multiple of four.
    alignas(8) unsigned char buffer[2 * sizeof(TW_IDENTITY) + 16];
    // Rounds the record size up to four and adds 2, so the second record is also 2 past a multiple
    // of four. For example, a 30-byte record gives (33 / 4) * 4 = 32, so second = 34.
    const std::size_t second = 2 + (sizeof(TW_IDENTITY) + 3) / 4 * 4;
    // Byte copies put identity 77 and the source's identity at the misaligned addresses the
    // manager must then read.
    std::memcpy(buffer + 2, &app_, sizeof app_);
    std::memcpy(buffer + second, &source_, sizeof source_);
    auto* const app = reinterpret_cast<pTW_IDENTITY>(buffer + 2);
    auto* const source = reinterpret_cast<pTW_IDENTITY>(buffer + second);
    TW_CALLBACK2 cb{reinterpret_cast<TW_MEMREF>(&on_notify), 0, 0};
    ASSERT_EQ(DSM_Entry(app, source, DG_CONTROL, DAT_CALLBACK2, MSG_REGISTER_CALLBACK, &cb),
              TWRC_SUCCESS);
    // Both identities passed in are misaligned, and the notification still reaches the callback
    // registered through them.
    EXPECT_EQ(DSM_Entry(source, app, DG_CONTROL, DAT_NULL, MSG_XFERREADY, nullptr), TWRC_SUCCESS);
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0].to, 77u);
}

// Three refusals: a null procedure, a destination Id that names no loaded source, and a null
// record.
TEST_F(DsmCallbacks, RegistrationNeedsAProcedureAndALoadedSource) {
    TW_CALLBACK2 none{nullptr, 0, 0};
    EXPECT_EQ(DSM_Entry(&app_, &source_, DG_CONTROL, DAT_CALLBACK2, MSG_REGISTER_CALLBACK, &none),
              TWRC_FAILURE);
    TW_CALLBACK2 cb{reinterpret_cast<TW_MEMREF>(&on_notify), 0, 0};
    TW_IDENTITY unknown{};
    unknown.Id = 9999;
    EXPECT_EQ(DSM_Entry(&app_, &unknown, DG_CONTROL, DAT_CALLBACK2, MSG_REGISTER_CALLBACK, &cb),
              TWRC_FAILURE);
    EXPECT_EQ(DSM_Entry(&app_, &source_, DG_CONTROL, DAT_CALLBACK2, MSG_REGISTER_CALLBACK, nullptr),
              TWRC_FAILURE);
}

// Strict mode, against a source that records what reaches it: two loaded
// instances of it (one file, one record of calls, two Ids).
class DsmStrict : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = std::string(KV_TEST_SOURCE_DIR) + "/twain_dsm_recording_source.ds";
        TW_UINT32 id = 0;  // a field of a packed record may be misaligned
        ASSERT_EQ(kv_dsm_load_source(path.c_str(), &id), 0);
        first_.Id = id;
        ASSERT_EQ(kv_dsm_load_source(path.c_str(), &id), 0);
        second_.Id = id;
        // RTLD_NOLOAD hands back the module the manager already loaded without loading a second
        // copy, so calls_ and reset_ see that instance's record. The reference it adds is dropped
        // in TearDown.
        module_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(module_, nullptr);
        calls_ =
            reinterpret_cast<recording_source_calls_fn>(::dlsym(module_, "recording_source_calls"));
        reset_ =
            reinterpret_cast<recording_source_reset_fn>(::dlsym(module_, "recording_source_reset"));
        ASSERT_TRUE(calls_ && reset_);
        // Clears whatever loading recorded and refuses nothing.
        reset_(0xFFFF);
        app_.Id = 77;
        // Switched off in TearDown before the unloads, so no other suite runs strict.
        kv_dsm_set_strict(1);
    }
    void TearDown() override {
        kv_dsm_set_strict(0);
        if (module_) ::dlclose(module_);
        kv_dsm_unload_source(first_.Id);
        kv_dsm_unload_source(second_.Id);
    }

    // A null destination addresses the manager itself; the parent window value is zero.
    TW_UINT16 to_manager(TW_UINT16 msg) {
        TW_INT32 parent = 0;
        return DSM_Entry(&app_, nullptr, DG_CONTROL, DAT_PARENT, msg, &parent);
    }
    // Passes a copy of the identity as data, so the recording source logs its Id and cannot
    // rewrite the caller's record.
    TW_UINT16 to_source(TW_IDENTITY& source, TW_UINT16 msg) {
        TW_IDENTITY data = source;
        return DSM_Entry(&app_, &source, DG_CONTROL, DAT_IDENTITY, msg, &data);
    }
    // The calls that reached the sources since the last look, as (DAT, MSG, identity Id).
    std::vector<std::vector<TW_UINT32>> seen() {
        // The first call with no buffer returns only the count; the second fills a vector of that
        // size.
        std::vector<recorded_call> got(calls_(nullptr, 0));
        calls_(got.data(), got.size());
        // Clearing keeps the current refusal, so a refuse() stays in force across looks.
        reset_(refused_);
        std::vector<std::vector<TW_UINT32>> out;
        for (const recorded_call& c : got) {
            // Strict mode rewrites the application's Id on open, so every call must carry the Id
            // as it stands now.
            EXPECT_EQ(c.app_id, TW_UINT32{app_.Id});
            out.push_back({c.dat, c.msg, c.identity_id});
        }
        return out;
    }
    void refuse(TW_UINT16 dat) {
        refused_ = dat;
        reset_(dat);
    }

    void* module_ = nullptr;
    recording_source_calls_fn calls_ = nullptr;
    recording_source_reset_fn reset_ = nullptr;
    // 0xFFFF refuses no data argument type.
    TW_UINT16 refused_ = 0xFFFF;
    TW_IDENTITY app_{}, first_{}, second_{};
};

using calls = std::vector<std::vector<TW_UINT32>>;

// In strict mode every open sets the application's Id to 1, whatever it was; outside strict mode
// the given Id stays.
TEST_F(DsmStrict, EveryOpenOfTheManagerGivesApplicationIdOne) {
    EXPECT_EQ(to_manager(MSG_OPENDSM), TWRC_SUCCESS);
    EXPECT_EQ(TW_UINT32{app_.Id}, 1u);
    EXPECT_EQ(to_manager(MSG_CLOSEDSM), TWRC_SUCCESS);
    app_.Id = 5;
    EXPECT_EQ(to_manager(MSG_OPENDSM), TWRC_SUCCESS);
    EXPECT_EQ(TW_UINT32{app_.Id}, 1u);
    kv_dsm_set_strict(0);
    app_.Id = 5;
    EXPECT_EQ(to_manager(MSG_OPENDSM), TWRC_SUCCESS);
    EXPECT_EQ(TW_UINT32{app_.Id}, 5u);
}

// Before the open, the manager sends DAT_ENTRYPOINT MSG_SET, which carries no identity and so
// records Id 0.
TEST_F(DsmStrict, TheEntryPointsGoFirstAndARefusalEndsTheOpen) {
    ASSERT_EQ(to_manager(MSG_OPENDSM), TWRC_SUCCESS);
    EXPECT_EQ(to_source(first_, MSG_OPENDS), TWRC_SUCCESS);
    EXPECT_EQ(seen(), (calls{{DAT_ENTRYPOINT, MSG_SET, 0}, {DAT_IDENTITY, MSG_OPENDS, first_.Id}}));

    // When the entry-point triplet fails, the open stops there and DAT_IDENTITY never reaches the
    // source.
    refuse(DAT_ENTRYPOINT);
    EXPECT_EQ(to_source(second_, MSG_OPENDS), TWRC_FAILURE);
    EXPECT_EQ(seen(), (calls{{DAT_ENTRYPOINT, MSG_SET, 0}}));
    // Not opened, so not closed by the clean-up either.
    refuse(0xFFFF);
    // Nothing is closed: second never opened, and first, the only open session, is the last one,
    // which the clean-up leaves.
    EXPECT_EQ(to_manager(MSG_CLOSEDSM), TWRC_SUCCESS);
    EXPECT_EQ(seen(), calls{});
}

TEST_F(DsmStrict, TheCleanUpClosesAllButTheLastSessionAndForgetsIt) {
    ASSERT_EQ(to_manager(MSG_OPENDSM), TWRC_SUCCESS);
    ASSERT_EQ(to_source(first_, MSG_OPENDS), TWRC_SUCCESS);
    ASSERT_EQ(to_source(second_, MSG_OPENDS), TWRC_SUCCESS);
    // Throws away the record of the opens.
    seen();
    EXPECT_EQ(to_manager(MSG_CLOSEDSM), TWRC_SUCCESS);
    // Both sessions were open, and only first, not the last-opened second, gets MSG_CLOSEDS.
    EXPECT_EQ(seen(), (calls{{DAT_IDENTITY, MSG_CLOSEDS, first_.Id}}));
    // The sessions were forgotten at the first close, so a second close of the manager sends
    // nothing.
    EXPECT_EQ(to_manager(MSG_CLOSEDSM), TWRC_SUCCESS);
    EXPECT_EQ(seen(), calls{});

    // A session the application closed itself is not closed again.
    ASSERT_EQ(to_source(first_, MSG_OPENDS), TWRC_SUCCESS);
    ASSERT_EQ(to_source(second_, MSG_OPENDS), TWRC_SUCCESS);
    // First is closed by the application, and second is the last session. The manager's close
    // therefore finds nothing to close.
    ASSERT_EQ(to_source(first_, MSG_CLOSEDS), TWRC_SUCCESS);
    seen();
    EXPECT_EQ(to_manager(MSG_CLOSEDSM), TWRC_SUCCESS);
    EXPECT_EQ(seen(), calls{});
}

}  // namespace
