// The session's lock on its own: who gets in first when readers, writers and saves meet, and
// nested holds on one thread. Each case sets up a waiting thread and checks, through the lock's
// snapshot, that it really waits before the next step; the order of entry is then logged by the
// threads while they hold the lock, so it is the order the lock chose, whatever the timing.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "zynkey/zynkey.hpp"

namespace zyn::nlp {
namespace {

using Mode = SessionLock::Mode;

// Waits until `condition` holds; false after a minute (a lock that never lets the thread in).
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The names of the holds in the order they got the lock.
class EntryLog {
  public:
    void add(const std::string& name) {
        const std::lock_guard<std::mutex> guard(mutex_);
        names_.push_back(name);
    }
    std::vector<std::string> names() {
        const std::lock_guard<std::mutex> guard(mutex_);
        return names_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> names_;
};

// A thread that takes `lock` in `mode`, logs `name` while holding it, and lets go.
std::thread enter(SessionLock& lock, Mode mode, EntryLog& log, const std::string& name) {
    return std::thread([&lock, mode, &log, name] {
        const SessionLock::Hold hold(lock, mode);
        log.add(name);
    });
}

TEST(SessionLock, AWriterGetsInBeforeTheReadersThatArriveAfterIt) {
    SessionLock lock;
    EntryLog log;
    std::thread writer;
    std::thread reader;
    {
        const SessionLock::Hold held(lock, Mode::shared);
        writer = enter(lock, Mode::exclusive, log, "writer");
        ASSERT_TRUE(eventually([&] { return lock.snapshot().writersWaiting == 1; }));
        reader = enter(lock, Mode::shared, log, "reader");
        ASSERT_TRUE(eventually([&] { return lock.snapshot().readersWaiting == 1; }))
            << "a reader got in while a writer waited";
        EXPECT_TRUE(log.names().empty());
    }
    writer.join();
    reader.join();
    EXPECT_EQ(log.names(), (std::vector<std::string>{"writer", "reader"}));
}

// Phase by phase: every reader waiting when a writer lets go gets in before the next writer,
// also one that arrived after the next writer asked.
TEST(SessionLock, ReadersThatWaitedGetInBeforeTheNextWriter) {
    SessionLock lock;
    EntryLog log;
    std::vector<std::thread> threads;
    {
        const SessionLock::Hold held(lock, Mode::exclusive);
        for (int r = 0; r < 3; ++r) {
            threads.push_back(enter(lock, Mode::shared, log, "reader"));
            ASSERT_TRUE(eventually([&] { return lock.snapshot().readersWaiting == static_cast<std::size_t>(r + 1); }));
        }
        threads.push_back(enter(lock, Mode::exclusive, log, "writer"));
        ASSERT_TRUE(eventually([&] { return lock.snapshot().writersWaiting == 1; }));
        threads.push_back(enter(lock, Mode::shared, log, "reader"));
        ASSERT_TRUE(eventually([&] { return lock.snapshot().readersWaiting == 4; }));
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(log.names(), (std::vector<std::string>{"reader", "reader", "reader", "reader", "writer"}));
    // The second writer waited at most for the four readers let in when the first let go.
    EXPECT_LE(lock.snapshot().mostReadersAWriterWaitedFor, 4u);
}

TEST(SessionLock, WritersGetInInTheOrderTheyAsked) {
    SessionLock lock;
    EntryLog log;
    std::vector<std::thread> writers;
    {
        const SessionLock::Hold held(lock, Mode::exclusive);
        for (int w = 0; w < 4; ++w) {
            writers.push_back(enter(lock, Mode::exclusive, log, "writer " + std::to_string(w)));
            ASSERT_TRUE(eventually([&] { return lock.snapshot().writersWaiting == static_cast<std::size_t>(w + 1); }));
        }
    }
    for (std::thread& writer : writers) writer.join();
    EXPECT_EQ(log.names(), (std::vector<std::string>{"writer 0", "writer 1", "writer 2", "writer 3"}));
}

// While a save is inside, a writer cannot get in anyway: readers go on entering, and the writer
// gets in once the save and the readers inside are done.
TEST(SessionLock, ASaveLetsReadersInWhileAWriterWaitsForIt) {
    SessionLock lock;
    EntryLog log;
    std::thread writer;
    {
        const SessionLock::Hold save(lock, Mode::saving);
        writer = enter(lock, Mode::exclusive, log, "writer");
        ASSERT_TRUE(eventually([&] { return lock.snapshot().writersWaiting == 1; }));
        for (int r = 0; r < 3; ++r) enter(lock, Mode::shared, log, "reader").join();
        EXPECT_TRUE(lock.snapshot().saving);
    }
    writer.join();
    EXPECT_EQ(log.names(), (std::vector<std::string>{"reader", "reader", "reader", "writer"}));
    // The save and the three readers let in past the writer.
    EXPECT_EQ(lock.snapshot().mostReadersAWriterWaitedFor, 4u);
    // Once the save is over, readers wait for a waiting writer again.
    EntryLog after;
    std::thread writer2;
    std::thread reader;
    {
        const SessionLock::Hold held(lock, Mode::shared);
        writer2 = enter(lock, Mode::exclusive, after, "writer");
        ASSERT_TRUE(eventually([&] { return lock.snapshot().writersWaiting == 1; }));
        reader = enter(lock, Mode::shared, after, "reader");
        ASSERT_TRUE(eventually([&] { return lock.snapshot().readersWaiting == 1; }));
    }
    writer2.join();
    reader.join();
    EXPECT_EQ(after.names(), (std::vector<std::string>{"writer", "reader"}));
}

// A hold inside one that covers it passes through, even while another thread's writer waits
// (taking the lock again would wait for that writer, which waits for this thread).
TEST(SessionLock, NestedHoldsOnOneThreadPassThroughWhileAWriterWaits) {
    struct Case {
        Mode outer;
        Mode inner;
    };
    const std::vector<Case> cases = {{Mode::shared, Mode::shared},       {Mode::shared, Mode::saving},
                                     {Mode::saving, Mode::shared},       {Mode::exclusive, Mode::shared},
                                     {Mode::exclusive, Mode::saving},    {Mode::exclusive, Mode::exclusive}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outer) * 10 + static_cast<int>(c.inner));
        SessionLock lock;
        EntryLog log;
        std::thread writer;
        {
            const SessionLock::Hold outer(lock, c.outer);
            writer = enter(lock, Mode::exclusive, log, "writer");
            ASSERT_TRUE(eventually([&] { return lock.snapshot().writersWaiting == 1; }));
            const SessionLock::Hold inner(lock, c.inner);
            EXPECT_FALSE(inner.acquired());
            {
                // Another lock is not covered by this one's holds.
                SessionLock other;
                const SessionLock::Hold elsewhere(other, c.inner);
                EXPECT_TRUE(elsewhere.acquired());
                EXPECT_EQ(other.snapshot().writerInside, c.inner == Mode::exclusive);
            }
            log.add("inner");
        }
        writer.join();
        EXPECT_EQ(log.names(), (std::vector<std::string>{"inner", "writer"}));
        EXPECT_EQ(lock.snapshot().readersInside, 0u);
    }
}

TEST(SessionLock, HoldingItAloneInsideASharedHoldThrowsInsteadOfWaitingForever) {
    SessionLock lock;
    for (const Mode outer : {Mode::shared, Mode::saving}) {
        const SessionLock::Hold held(lock, outer);
        EXPECT_THROW(SessionLock::Hold(lock, Mode::exclusive), std::logic_error);
        // The failed hold left this thread's holds as they were.
        const SessionLock::Hold nested(lock, Mode::shared);
        EXPECT_FALSE(nested.acquired());
    }
    const SessionLock::Hold alone(lock, Mode::exclusive);
    EXPECT_TRUE(alone.acquired());
}

// Many threads at once: a writer is never inside together with anyone, and every hold ends.
TEST(SessionLock, NoOneIsInsideWithAWriter) {
    SessionLock lock;
    std::atomic<int> readersInside{0};
    std::atomic<int> writersInside{0};
    std::atomic<int> violations{0};
    std::mutex saveMutex;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (t < 2 && i % 4 == 0) {
                    const SessionLock::Hold hold(lock, Mode::exclusive);
                    if (writersInside.fetch_add(1) != 0 || readersInside.load() != 0) violations.fetch_add(1);
                    writersInside.fetch_sub(1);
                } else {
                    std::unique_lock<std::mutex> save(saveMutex, std::defer_lock);
                    const bool saving = t == 2 && i % 8 == 0;
                    if (saving) save.lock();
                    const SessionLock::Hold hold(lock, saving ? Mode::saving : Mode::shared);
                    readersInside.fetch_add(1);
                    if (writersInside.load() != 0) violations.fetch_add(1);
                    readersInside.fetch_sub(1);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(violations.load(), 0);
    const SessionLock::Snapshot end = lock.snapshot();
    EXPECT_EQ(end.readersInside + end.readersWaiting + end.writersWaiting, 0u);
    EXPECT_FALSE(end.writerInside);
    EXPECT_FALSE(end.saving);
}

}  // namespace
}  // namespace zyn::nlp
