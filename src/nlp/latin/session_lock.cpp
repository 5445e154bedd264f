#include "nlp/latin/session_lock.hpp"

#include <algorithm>
#include <stdexcept>

namespace zyn::nlp {

namespace {

// This thread's holds, innermost first (a chain through the Hold objects on its stack).
thread_local const SessionLock::Hold* innermostHold = nullptr;

}  // namespace

SessionLock::Hold::Hold(SessionLock& lock, Mode mode) : lock_(nullptr), target_(&lock), mode_(mode), outer_(nullptr) {
    const Hold*& innermost = innermostHold;  // one look-up of the thread's variable
    outer_ = innermost;
    for (const Hold* hold = outer_; hold != nullptr; hold = hold->outer_) {
        if (hold->target_ != &lock) continue;
        // The innermost hold of this lock decides; a hold that was passed through has the mode
        // asked for, which its own outer hold covered.
        if (mode == Mode::exclusive && hold->mode_ != Mode::exclusive) {
            throw std::logic_error("SessionLock: this thread holds the lock shared and cannot hold it alone");
        }
        innermost = this;
        return;
    }
    if (mode == Mode::exclusive) {
        lock.lockExclusive();
    } else {
        lock.lockShared(mode == Mode::saving);
    }
    lock_ = &lock;
    innermost = this;
}

SessionLock::Hold::~Hold() {
    innermostHold = outer_;
    if (lock_ == nullptr) return;
    if (mode_ == Mode::exclusive) {
        lock_->unlockExclusive();
    } else {
        lock_->unlockShared(mode_ == Mode::saving);
    }
}

void SessionLock::lockSharedSlow(bool saving) {
    const uint32_t add = saving ? savingBit : 0;
    std::unique_lock<std::mutex> guard(mutex_);
    // writerBit changes under mutex_ only: when it is set here, the writer has not let go yet,
    // and it counts this reader in when it does.
    uint32_t state = state_.load(std::memory_order_relaxed);
    while (admitsReader(state)) {
        if (state_.compare_exchange_weak(state, (state + 1) | add, std::memory_order_acquire,
                                         std::memory_order_relaxed)) {
            if ((state & writerBit) != 0) readersPastWriter_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
    ++readersWaiting_;
    const uint64_t phase = readerPhase_;
    readersAdmitted_.wait(guard, [&] { return readerPhase_ != phase; });
    // Counted in by the writer; a save marks itself (the next writer may already wait).
    if (saving) state_.fetch_or(savingBit, std::memory_order_relaxed);
}

// The last reader out while a writer waits: the writer checks the count under mutex_, so
// taking it here means the writer is either before its check or asleep.
void SessionLock::wakeWriter() noexcept {
    { const std::lock_guard<std::mutex> guard(mutex_); }
    readersLeft_.notify_one();
}

void SessionLock::lockExclusive() {
    const auto asked = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> guard(mutex_);
    const uint64_t ticket = nextWriter_++;
    writerTurn_.wait(guard, [&] { return servingWriter_ == ticket; });
    // From here on no new reader enters (unless a save is inside); the previous writer may have
    // set the bit already when it let go.
    const uint32_t inside = state_.fetch_or(writerBit, std::memory_order_relaxed) & countMask;
    const uint64_t pastBefore = readersPastWriter_.load(std::memory_order_relaxed);
    readersLeft_.wait(guard, [&] { return (state_.load(std::memory_order_acquire) & countMask) == 0; });
    writerInside_ = true;
    // Every reader let in past this writer has left too, so its count is complete.
    const auto waitedFor = inside + (readersPastWriter_.load(std::memory_order_relaxed) - pastBefore);
    mostReadersAWriterWaitedFor_ = std::max<std::size_t>(mostReadersAWriterWaitedFor_, waitedFor);
    longestWriterWait_ = std::max<std::chrono::nanoseconds>(longestWriterWait_, std::chrono::steady_clock::now() - asked);
}

void SessionLock::unlockExclusive() noexcept {
    bool admitted = false;
    bool nextWriter = false;
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        writerInside_ = false;
        ++servingWriter_;
        nextWriter = servingWriter_ != nextWriter_;
        // The readers that waited enter now, together, before the next writer: it finds them
        // counted and waits for them. With no writer next, new readers enter freely again.
        state_.store(readersWaiting_ | (nextWriter ? writerBit : 0), std::memory_order_release);
        admitted = readersWaiting_ != 0;
        if (admitted) {
            readersWaiting_ = 0;
            ++readerPhase_;
        }
    }
    if (admitted) readersAdmitted_.notify_all();
    if (nextWriter) writerTurn_.notify_all();
}

SessionLock::Snapshot SessionLock::snapshot() const {
    const std::lock_guard<std::mutex> guard(mutex_);
    const uint32_t state = state_.load(std::memory_order_acquire);
    Snapshot snapshot;
    snapshot.readersInside = state & countMask;
    snapshot.readersWaiting = readersWaiting_;
    snapshot.writerInside = writerInside_;
    snapshot.writersWaiting = static_cast<std::size_t>(nextWriter_ - servingWriter_) - (writerInside_ ? 1 : 0);
    snapshot.saving = (state & savingBit) != 0;
    snapshot.mostReadersAWriterWaitedFor = mostReadersAWriterWaitedFor_;
    snapshot.longestWriterWait = longestWriterWait_;
    return snapshot;
}

}  // namespace zyn::nlp
