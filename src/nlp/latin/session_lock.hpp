// The reader-writer lock of a LatinNlpSession: requests share it, the calls that change the
// session hold it alone, and a save holds it shared in a way that keeps requests going while a
// change waits for the save.
//
// Fairness, phase by phase: a writer that asks for the lock stops new readers from entering
// and gets the lock as soon as the readers already inside have left; the readers that arrived
// while it waited or held the lock enter together when it lets go, before the next writer.
// So a writer waits for at most one call of each reader thread (plus the writers ahead of
// it, which get the lock in the order they asked, and a save in progress), and readers are
// not starved by a stream of writers either. A writer-preferring kind of pthread_rwlock
// exists on glibc only (pthread_rwlockattr_setkind_np); this lock is the same on bionic and
// glibc: an atomic word on the readers' path, a mutex and condition variables on the waits.
//
// Saves (Mode::saving) are shared holds that exclude writers; while one runs, readers keep
// entering even when a writer waits, since the writer cannot get in before the save ends
// anyway. Once the save is over, the writer waits at most for the calls begun meanwhile. The
// caller runs one save at a time (the session has a mutex of its own for that).
//
// Nesting: a Hold on a thread that already holds the lock passes through without touching it
// when the outer hold covers it (any hold inside an exclusive one, a shared or saving hold
// inside a shared or saving one). So a reader that calls another reader of the same session,
// or a writer that calls a reader or writer, never waits for itself, even while another
// writer waits. Asking for the lock alone while this thread holds it shared would wait
// forever; it throws std::logic_error instead.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace zyn::nlp {

class SessionLock {
  public:
    enum class Mode : unsigned char { shared, saving, exclusive };

    // Holds `lock` in `mode` on this thread for the object's lifetime (see Nesting above).
    class Hold {
      public:
        Hold(SessionLock& lock, Mode mode);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        // False when an outer hold of this thread already covered this one.
        bool acquired() const noexcept { return lock_ != nullptr; }

      private:
        SessionLock* lock_;   // null when passed through
        const SessionLock* target_;
        Mode mode_;
        const Hold* outer_;   // this thread's next hold outwards, of any lock
        friend class SessionLock;
    };

    // What the lock is doing, for tests and diagnostics; a snapshot that may be stale at once.
    struct Snapshot {
        std::size_t readersInside = 0;    // shared and saving holds (not counting nested ones)
        std::size_t readersWaiting = 0;   // readers waiting for a writer to let go
        std::size_t writersWaiting = 0;   // writers asking for the lock, not counting the holder
        bool writerInside = false;
        bool saving = false;
        // Since the lock was made: the most reader holds that one writer waited for (those
        // inside when its turn came and those let in during a save while it waited), and the
        // longest time a writer waited, from asking to getting the lock.
        std::size_t mostReadersAWriterWaitedFor = 0;
        std::chrono::nanoseconds longestWriterWait{0};
    };

    SessionLock() = default;
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

    Snapshot snapshot() const;

  private:
    // state_: the number of readers inside (shared and saving holds), writerBit while a writer
    // asks for or holds the lock, savingBit while a save is inside.
    static constexpr uint32_t writerBit = 1u << 31;
    static constexpr uint32_t savingBit = 1u << 30;
    static constexpr uint32_t countMask = savingBit - 1;

    static bool admitsReader(uint32_t state) noexcept { return (state & writerBit) == 0 || (state & savingBit) != 0; }

    // The readers' path, inline so that a hold costs one compare-and-swap in and one atomic
    // decrement out while no writer waits.
    void lockShared(bool saving) {
        const uint32_t mark = saving ? savingBit : 0;
        uint32_t state = state_.load(std::memory_order_relaxed);
        while (admitsReader(state)) {
            if (state_.compare_exchange_weak(state, (state + 1) | mark, std::memory_order_acquire,
                                             std::memory_order_relaxed)) {
                if ((state & writerBit) != 0) readersPastWriter_.fetch_add(1, std::memory_order_relaxed);
                return;
            }
        }
        lockSharedSlow(saving);
    }
    void unlockShared(bool saving) noexcept {
        // A save clears its mark first: the count it still holds keeps writers out until then.
        if (saving) state_.fetch_and(~savingBit, std::memory_order_release);
        if (state_.fetch_sub(1, std::memory_order_release) - 1 == writerBit) wakeWriter();
    }
    void lockSharedSlow(bool saving);
    void wakeWriter() noexcept;
    void lockExclusive();
    void unlockExclusive() noexcept;

    // Every request writes state_, so it has a cache line of its own (64 bytes, the line of the
    // x86-64 and Arm cores the library runs on): the data that requests read around it, in the
    // session and here, is not invalidated for the other reader threads at every request.
    alignas(64) std::atomic<uint32_t> state_{0};
    // Readers let in while writerBit was set (during a save), for the figures of Snapshot.
    std::atomic<uint64_t> readersPastWriter_{0};

    // The waits. Everything below, and every change of writerBit, is under mutex_.
    alignas(64) mutable std::mutex mutex_;
    std::condition_variable readersAdmitted_;  // a writer let go and counted the waiting readers in
    std::condition_variable readersLeft_;      // the last reader left while a writer waits
    std::condition_variable writerTurn_;       // the next writer's turn
    uint32_t readersWaiting_ = 0;
    uint64_t readerPhase_ = 0;  // counts the writers that let waiting readers in
    uint64_t nextWriter_ = 0;   // the ticket of the next writer to ask
    uint64_t servingWriter_ = 0;  // the ticket of the writer whose turn it is
    bool writerInside_ = false;
    std::size_t mostReadersAWriterWaitedFor_ = 0;
    std::chrono::nanoseconds longestWriterWait_{0};
};

}  // namespace zyn::nlp
