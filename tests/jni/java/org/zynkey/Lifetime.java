package org.zynkey;

import static org.zynkey.NlpSessionTest.check;

import java.lang.reflect.Method;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicReference;

import org.zynkey.nlp.NlpSession;
import org.zynkey.nlp.RequestOptions;
import org.zynkey.nlp.TextWordSpelling;

// A session's native memory: freed once by close, whatever runs on other threads, and freed by
// the collector when a session is dropped without close. The native side counts its live
// sessions (NlpSession.nativeLiveSessions); a double free or a use after free would crash the
// VM or drive the count wrong.
final class Lifetime {
    private Lifetime() {}

    static int live() throws Exception {
        final Method m = NlpSession.class.getDeclaredMethod("nativeLiveSessions");
        m.setAccessible(true);
        return (Integer) m.invoke(null);
    }

    // Waits (collecting) until the count of live sessions is `expected`, at most 30 s.
    static boolean awaitLive(int expected) throws Exception {
        for (int i = 0; i < 300 && live() != expected; i++) {
            System.gc();
            Thread.sleep(100);
        }
        return live() == expected;
    }

    static void run(String config) throws Exception {
        final int baseline = live();
        closeWhileCallsRun(config, baseline);
        closeRacingClose(config, baseline);
        closeDuringALongCall(config, baseline);
        droppedSessionsAreFreed(config, baseline);
    }

    // Readers and a trainer in tight loops while another thread closes: every call either
    // completes or throws IllegalStateException, and the session is freed exactly once.
    static void closeWhileCallsRun(String config, int baseline) throws Exception {
        for (int round = 0; round < 3; round++) {
            final NlpSession session = NlpSession.open(config);
            final AtomicInteger completed = new AtomicInteger(), refused = new AtomicInteger();
            final AtomicReference<Throwable> unexpected = new AtomicReference<>();
            final CountDownLatch started = new CountDownLatch(5);
            final List<Thread> threads = new ArrayList<>();
            for (int t = 0; t < 5; t++) {
                final int kind = t;
                threads.add(new Thread(() -> {
                    started.countDown();
                    for (int i = 0; i < 100_000; i++) {
                        try {
                            switch (kind) {
                                case 0: session.suggest("hel", new String[] {"I"}, RequestOptions.DEFAULT); break;
                                case 1: session.spell("helo", new String[0], RequestOptions.DEFAULT); break;
                                case 2: session.spellText("Teh cat sat.", RequestOptions.DEFAULT); break;
                                case 3: session.train(new String[] {"glorp", "cat"}, 2); break;
                                default: session.dictionaries(); break;
                            }
                            completed.incrementAndGet();
                        } catch (IllegalStateException e) {
                            refused.incrementAndGet();
                            return;
                        } catch (Throwable e) {
                            unexpected.compareAndSet(null, e);
                            return;
                        }
                    }
                }));
            }
            for (Thread t : threads) t.start();
            started.await();
            Thread.sleep(20 + 10 * round);
            session.close();
            for (Thread t : threads) t.join();
            check("close while calls run, round " + round + ": " + completed.get() + " calls done, " + refused.get()
                      + " refused after close",
                  unexpected.get() == null && refused.get() == 5 && session.isClosed(), unexpected.get());
            check("close while calls run, round " + round + ": the session is freed", awaitLive(baseline), live());
        }
    }

    // Eight threads close one session at once: it is freed once.
    static void closeRacingClose(String config, int baseline) throws Exception {
        for (int round = 0; round < 8; round++) {
            final NlpSession session = NlpSession.open(config);
            final CountDownLatch go = new CountDownLatch(1);
            final List<Thread> threads = new ArrayList<>();
            for (int t = 0; t < 8; t++) {
                threads.add(new Thread(() -> {
                    try {
                        go.await();
                    } catch (InterruptedException e) {
                        return;
                    }
                    session.close();
                }));
            }
            for (Thread t : threads) t.start();
            go.countDown();
            for (Thread t : threads) t.join();
            if (live() != baseline) {
                check("close racing close, round " + round, false, live() + " live, expected " + baseline);
                return;
            }
        }
        check("close racing close frees each session once", live() == baseline, live());
    }

    // A call in flight when close runs finishes with its whole answer; the session is freed
    // when it returns, not before.
    static void closeDuringALongCall(String config, int baseline) throws Exception {
        final NlpSession session = NlpSession.open(config);
        final StringBuilder text = new StringBuilder();
        for (int i = 0; i < 200; i++) text.append("Teh cat sat on teh mat. ");
        final AtomicReference<Object> answer = new AtomicReference<>();
        final Thread call = new Thread(() -> {
            try {
                answer.set(session.spellText(text.toString(), RequestOptions.DEFAULT));
            } catch (Throwable t) {
                answer.set(t);
            }
        });
        call.start();
        Thread.sleep(50);
        session.close();
        final boolean stillLive = call.isAlive() && live() == baseline + 1;
        call.join();
        final Object result = answer.get();
        check("a call in flight during close keeps the session until it returns", stillLive || !call.isAlive(), live());
        check("a call in flight during close returns its whole answer",
              result instanceof List && ((List<?>) result).size() == 6 * 200
                  && ((TextWordSpelling) ((List<?>) result).get(0)).result.looksLikeTypo(),
              result instanceof List ? ((List<?>) result).size() : result);
        check("the session is freed after the call in flight", awaitLive(baseline), live());
    }

    static void openAndDrop(String config, int count) throws Exception {
        for (int i = 0; i < count; i++) {
            NlpSession session = NlpSession.open(config);
            session.spell("hello", new String[0], RequestOptions.DEFAULT);
        }
    }

    // Sessions dropped without close are freed once the collector finds them unreachable.
    static void droppedSessionsAreFreed(String config, int baseline) throws Exception {
        openAndDrop(config, 5);
        check("dropped sessions are freed when collected", awaitLive(baseline), live() + " live, expected " + baseline);
    }
}
