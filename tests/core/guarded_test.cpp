/*
 * Checks the locked value wrapper and the result type. A holder that throws inside `with` leaves
 * the value poisoned, so a later read throws `LockPoisoned` instead of seeing a half-made change,
 * and `with` calls from many threads never lose an update.
 */
#include "core/guarded.hpp"
#include "core/result.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace vantorel {
namespace {

TEST(Guarded, MarksTheLockWhenAHolderFails) {
    Guarded<int> value("settings store", 1);
    EXPECT_THROW(value.with([](int& v) {
        v = 2;
        throw std::runtime_error("half way");
    }),
                 std::runtime_error);
    // The value was set to 2 before the throw, so it is half changed; poisoning makes the next
    // copy refuse to read it.
    EXPECT_TRUE(value.poisoned());
    EXPECT_THROW(value.copy(), LockPoisoned);
}

TEST(Guarded, SerialisesChangesFromManyThreads) {
    Guarded<int> counter("counter", 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) counter.with([](int& v) { ++v; });
        });
    }
    for (auto& thread : threads) thread.join();
    // Eight threads of 1000 increments each; a lost update would leave the count below 8000.
    EXPECT_EQ(counter.copy(), 8000);
}

TEST(Result, CarriesTheErrorText) {
    Result<int> good = 5;
    Result<int> bad = fail("Discord isn't open on this PC");
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, 5);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "Discord isn't open on this PC");
    // A failed result gives the fallback 7 instead of a value.
    EXPECT_EQ(bad.value_or(7), 7);
    Result<void> done = ok();
    Result<void> failed = fail("disk full");
    EXPECT_TRUE(done);
    EXPECT_EQ(failed.error().message, "disk full");
}

}  // namespace
}  // namespace vantorel
