package org.zynkey.bench;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;

import org.zynkey.nlp.NlpSession;

// The latency of suggest while other threads use the same session, called through the Java API:
// the same scenario as bench/jni/session_latency.cpp (scripts/bench-java.sh runs both).
//   java -Djava.library.path=<folder of libzynkey-native.so> org.zynkey.bench.JavaSessionLatency
//        <config.json> [--seconds=N] [--spell]
// Uses only the calls that every version of the API has (open, train, saveUserDictionary,
// suggest, spell, flags), so that older builds can be measured the same way.
public final class JavaSessionLatency {
    // "zq" and i in base 26 with the letters a-z as digits, as the C++ scenario makes them.
    static String generatedWord(int i) {
        StringBuilder word = new StringBuilder("zq");
        do {
            word.append((char) ('a' + i % 26));
            i /= 26;
        } while (i > 0);
        return word.toString();
    }

    static double percentile(List<Double> values, double p) {
        if (values.isEmpty()) return 0;
        List<Double> sorted = new ArrayList<>(values);
        Collections.sort(sorted);
        int k = Math.min(sorted.size() - 1, (int) (p * sorted.size()));
        return sorted.get(k);
    }

    public static void main(String[] args) throws Exception {
        if (args.length < 1) {
            System.err.println("usage: JavaSessionLatency CONFIG.json [--seconds=N] [--spell]");
            System.exit(2);
        }
        int seconds = 10;
        boolean withSpell = false;
        for (int i = 1; i < args.length; i++) {
            if (args[i].startsWith("--seconds=")) {
                seconds = Integer.parseInt(args[i].substring(10));
            } else if (args[i].equals("--spell")) {
                withSpell = true;
            } else {
                System.err.println("unknown argument " + args[i]);
                System.exit(2);
            }
        }

        final NlpSession session = NlpSession.open(args[0]);
        for (int i = 0; i < 20000; i++) session.train(new String[] {generatedWord(i), generatedWord(i + 1)}, 2);
        session.saveUserDictionary();

        final AtomicBoolean stop = new AtomicBoolean(false);
        final AtomicLong saves = new AtomicLong(), spells = new AtomicLong();
        Thread saver = new Thread(() -> {
            long next = System.nanoTime();
            try {
                while (!stop.get()) {
                    next += TimeUnit.MILLISECONDS.toNanos(250);
                    long wait = next - System.nanoTime();
                    if (wait > 0) TimeUnit.NANOSECONDS.sleep(wait);
                    if (stop.get()) break;
                    session.saveUserDictionary();
                    saves.incrementAndGet();
                }
            } catch (Exception e) {
                throw new RuntimeException(e);
            }
        });
        saver.start();
        Thread speller = null;
        if (withSpell) {
            speller = new Thread(() -> {
                String[] typos = {"helo", "wrold", "teh", "becuase", "informtion", "peopel", "yesterdy"};
                String[] previous = {"I", "think"};
                int flags = NlpSession.flags(5, 3);
                for (int i = 0; !stop.get(); i++) {
                    session.spell(typos[i % typos.length], previous, flags);
                    spells.incrementAndGet();
                }
            });
            speller.start();
        }

        String[] prefixes = {"the", "hou", "bec", "yes", "inf", "peo", "wor", "abo"};
        String[] previous = {"I", "think"};
        int flags = NlpSession.flags(8, 3);
        // Warm-up of the JIT before measuring: the C++ side has no such cost.
        for (int i = 0; i < 200; i++) session.suggest(prefixes[i % prefixes.length], previous, flags);
        List<Double> times = new ArrayList<>();
        long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(seconds);
        long next = System.nanoTime();
        for (int i = 0; System.nanoTime() < end; i++) {
            long start = System.nanoTime();
            session.suggest(prefixes[i % prefixes.length], previous, flags);
            times.add((System.nanoTime() - start) / 1e6);
            next += TimeUnit.MILLISECONDS.toNanos(10);
            long wait = next - System.nanoTime();
            if (wait > 0) TimeUnit.NANOSECONDS.sleep(wait);
        }
        stop.set(true);
        saver.join();
        if (speller != null) speller.join();
        session.close();

        System.out.printf("java%s: suggest calls %d, median %.3f ms, p99 %.3f ms, max %.3f ms; saves %d, spell checks %d%n",
                          withSpell ? " (save + spell)" : " (save)", times.size(), percentile(times, 0.5),
                          percentile(times, 0.99), percentile(times, 1.0), saves.get(), spells.get());
    }
}
