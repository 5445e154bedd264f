package org.zynkey.nlp;

import java.lang.ref.PhantomReference;
import java.lang.ref.ReferenceQueue;
import java.util.Collections;
import java.util.IdentityHashMap;
import java.util.Set;

/**
 * Frees the native session of an {@link NlpSession} that was dropped without {@link
 * NlpSession#close}, once the collector has found it unreachable: the work of
 * java.lang.ref.Cleaner, which this API cannot use (it is Java 9 and arrived in Android at
 * API level 33, while the API targets Java 8 and Android from API level 26). A phantom
 * reference per session and one daemon thread of the package's own, started with the first
 * session, waiting on their queue; the reference holds the session's {@link SessionHandle},
 * never the session, so it does not keep the session reachable.
 */
final class SessionCleaner {
    private SessionCleaner() {}

    static final class Cleanup extends PhantomReference<NlpSession> {
        final SessionHandle handle;

        Cleanup(NlpSession session, SessionHandle handle) {
            super(session, QUEUE);
            this.handle = handle;
        }

        /** After an explicit close: the reference is no longer needed. */
        void cancel() {
            PENDING.remove(this);
            clear();
        }
    }

    private static final ReferenceQueue<NlpSession> QUEUE = new ReferenceQueue<>();
    // The references themselves must stay reachable until they are enqueued.
    private static final Set<Cleanup> PENDING = Collections.synchronizedSet(
        Collections.newSetFromMap(new IdentityHashMap<Cleanup, Boolean>()));
    private static Thread thread;

    static Cleanup register(NlpSession session, SessionHandle handle) {
        final Cleanup cleanup = new Cleanup(session, handle);
        PENDING.add(cleanup);
        startThread();
        return cleanup;
    }

    private static synchronized void startThread() {
        if (thread != null) return;
        thread = new Thread(SessionCleaner::run, "zynkey-nlp-cleaner");
        thread.setDaemon(true);
        thread.start();
    }

    private static void run() {
        while (true) {
            try {
                final Cleanup cleanup = (Cleanup) QUEUE.remove();
                PENDING.remove(cleanup);
                // The session is unreachable, so no new call can start; one still in flight
                // (its session collected during the native call) frees the native session
                // when it returns.
                cleanup.handle.close();
            } catch (InterruptedException e) {
                // Nothing interrupts this thread on purpose; keep cleaning.
            } catch (Throwable t) {
                // A failure to free one session must not stop the freeing of the others.
            }
        }
    }
}
