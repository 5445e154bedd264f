package org.zynkey.nlp;

import java.util.concurrent.atomic.AtomicInteger;

/**
 * The native session of one {@link NlpSession} and the calls running on it. Calls on several
 * threads run on the native session at once (its own reader-writer lock orders them); this
 * class only makes sure that no call reaches it once it has been freed. A call takes the handle
 * with {@link #acquire} and gives it back with {@link #release}; {@link #close} marks the handle
 * closed, so that no call takes it any more, and the native session is freed once no call is
 * running on it: at once when none is, else by the last call to return. So closing never waits
 * for a running call (a spell check on another thread, a save), and no call ever reaches freed
 * memory: not one in flight while close runs, not one after close, and closing twice, or on two
 * threads at once, frees once.
 */
final class SessionHandle {
    // The sign bit of the state: closed. The other bits count the calls in flight.
    private static final int CLOSED = Integer.MIN_VALUE;

    private final long handle;
    private final AtomicInteger state = new AtomicInteger();

    SessionHandle(long handle) {
        this.handle = handle;
    }

    /** The native handle for one call; {@link IllegalStateException} once closed. */
    long acquire() {
        while (true) {
            final int s = state.get();
            if ((s & CLOSED) != 0) throw new IllegalStateException("the session is closed");
            if (s == Integer.MAX_VALUE) throw new IllegalStateException("too many calls in flight");
            if (state.compareAndSet(s, s + 1)) return handle;
        }
    }

    /** Ends a call that {@link #acquire} began. */
    void release() {
        if (state.decrementAndGet() == CLOSED) free();
    }

    /** Closes the handle; true for the call that closed it, false when it was closed before. */
    boolean close() {
        while (true) {
            final int s = state.get();
            if ((s & CLOSED) != 0) return false;
            if (state.compareAndSet(s, s | CLOSED)) {
                // With calls in flight, the last of them frees the session.
                if (s == 0) free();
                return true;
            }
        }
    }

    boolean isClosed() {
        return (state.get() & CLOSED) != 0;
    }

    // Reached exactly once: by close when no call was in flight, else by the release that ended
    // the last call (the count reaches 0 only once after CLOSED is set, and nothing can acquire
    // after that).
    private void free() {
        NlpSession.nativeClose(handle);
    }
}
