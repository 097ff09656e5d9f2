/*
 * Tests for the BRXBase thread functions. Each start hands a Probe to the worker, and the checks
 * read it only after KVBase_CloseThread has joined that worker. The KV_BRXBASE_FAIL_THREAD
 * variable refuses starts, and kvtest::EnvGuard sets it for a single test. In the self-close tests
 * the worker calls KVBase_CloseThread on its own handle and stores the answer, which the test
 * reads after its own close has returned.
 */
#include "suite/brxbase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kvtest/environment.h"

namespace {

// Written by the worker and read by the test after the join. thread_id is a plain field, so only
// that join orders its read.
struct Probe {
    std::atomic<bool> finished{false};
    std::atomic<void*> self{nullptr};
    std::thread::id thread_id;
};

void slow_worker(void* self, void* param) {
    auto* probe = static_cast<Probe*>(param);
    probe->self = self;
    probe->thread_id = std::this_thread::get_id();
    // The sleep keeps the worker alive while the test calls KVBase_CloseThread. finished being
    // true afterwards therefore shows that the close waited for the worker.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    probe->finished = true;
}

TEST(BrxBase, CloseThreadReturnsOnlyAfterTheWorkerHasEnded) {
    Probe probe;
    // Preset to a non-null value, so the later checks show that OpenThread wrote the handle
    // itself.
    KVBase_Thread handle = reinterpret_cast<KVBase_Thread>(0x1);
    ASSERT_EQ(KVBase_OpenThread(slow_worker, &probe, &handle), KVBASE_OK);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(KVBase_CloseThread(handle), KVBASE_OK);
    EXPECT_TRUE(probe.finished);
    EXPECT_EQ(probe.self.load(), handle);
    EXPECT_NE(probe.thread_id, std::this_thread::get_id());
}

TEST(BrxBase, RefusedStartLeavesNoHandle) {
    kvtest::EnvGuard fail("KV_BRXBASE_FAIL_THREAD", "1");
    Probe probe;
    KVBase_Thread handle = reinterpret_cast<KVBase_Thread>(0x1);
    EXPECT_EQ(KVBase_OpenThread(slow_worker, &probe, &handle), KVBASE_E_THREAD);
    EXPECT_EQ(handle, nullptr);
    EXPECT_FALSE(probe.finished);
    // The null handle left by a refused start can still be passed to close, which answers
    // KVBASE_OK.
    EXPECT_EQ(KVBase_CloseThread(handle), KVBASE_OK);
}

TEST(BrxBase, SettingZeroDoesNotRefuse) {
    // Only a non-empty value other than "0" refuses a start, so "0" must behave like an unset
    // variable.
    kvtest::EnvGuard fail("KV_BRXBASE_FAIL_THREAD", "0");
    Probe probe;
    KVBase_Thread handle = nullptr;
    ASSERT_EQ(KVBase_OpenThread(slow_worker, &probe, &handle), KVBASE_OK);
    EXPECT_EQ(KVBase_CloseThread(handle), KVBASE_OK);
    EXPECT_TRUE(probe.finished);
}

TEST(BrxBase, MissingArguments) {
    Probe probe;
    KVBase_Thread handle = reinterpret_cast<KVBase_Thread>(0x1);
    EXPECT_EQ(KVBase_OpenThread(nullptr, &probe, &handle), KVBASE_E_INVALIDARG);
    EXPECT_EQ(handle, nullptr);
    // A null handle pointer is refused before anything else runs, so no worker starts and nothing
    // is written.
    EXPECT_EQ(KVBase_OpenThread(slow_worker, &probe, nullptr), KVBASE_E_INVALIDARG);
}

// Stores the answer of a worker that closes its own handle. The test reads it only after its own
// close has joined that worker.
void close_self(void* self, void* param) { *static_cast<int*>(param) = KVBase_CloseThread(self); }

TEST(BrxBase, ClosingFromTheThreadItselfIsRefused) {
    int result = 99;
    KVBase_Thread handle = nullptr;
    ASSERT_EQ(KVBase_OpenThread(close_self, &result, &handle), KVBASE_OK);
    EXPECT_EQ(KVBase_CloseThread(handle), KVBASE_OK);
    EXPECT_EQ(result, KVBASE_E_SELF);
}

// A worker that closes itself at once races the starting thread's store of
// the handle; only repetition gives the race its chance.
TEST(BrxBase, ClosingFromTheThreadItselfIsRefusedEvenAtOnce) {
    // Each repetition starts, closes and checks a fresh thread. The first bad answer stops the
    // loop and reports its index.
    constexpr int kRepeats = 1000;
    for (int i = 0; i < kRepeats; ++i) {
        int result = 99;
        KVBase_Thread handle = nullptr;
        ASSERT_EQ(KVBase_OpenThread(close_self, &result, &handle), KVBASE_OK);
        ASSERT_EQ(KVBase_CloseThread(handle), KVBASE_OK);
        ASSERT_EQ(result, KVBASE_E_SELF) << "repetition " << i;
    }
}

}  // namespace
