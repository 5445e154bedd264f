// The cost of the session's reader-writer lock: the steps every spell and suggest call adds
// (a shared hold and its release), alone and with several reader threads at once, beside those
// of the std::shared_mutex the session used before, and next to the cheapest whole request
// (spell of a valid word, one trie walk) and a typical one (suggest of a three-letter prefix)
// on the bundled English session, with one and four reader threads.
#include <unistd.h>

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_data.hpp"
#include "zynkey/zynkey.hpp"

namespace {


zyn::nlp::LatinNlpSession& session() {
    static zyn::nlp::LatinNlpSession instance;
    static const bool loaded = [] {
        zyn::bench::loadBundledWithoutUserData(instance, "zyn-lock-bench-" + std::to_string(::getpid()));
        return true;
    }();
    (void)loaded;
    return instance;
}

// What every request adds: a shared hold of the session's lock (this thread's holds checked
// for nesting, one compare-and-swap in, one atomic decrement out).
void BM_ReadLockSteps(benchmark::State& state) {
    static zyn::nlp::SessionLock lock;
    for (auto _ : state) {
        const zyn::nlp::SessionLock::Hold hold(lock, zyn::nlp::SessionLock::Mode::shared);
        benchmark::DoNotOptimize(&hold);
    }
}
BENCHMARK(BM_ReadLockSteps)->ThreadRange(1, 4)->UseRealTime();

// For comparison, the steps of the reader-preferring lock the session used before: a check
// whether this thread holds the lock alone, then std::shared_mutex's shared lock and unlock.
struct SharedMutexLock {
    std::shared_mutex mutex;
    std::atomic<std::thread::id> writer{};
};

void BM_SharedMutexReadLockSteps(benchmark::State& state) {
    static SharedMutexLock lock;
    for (auto _ : state) {
        const bool mine = lock.writer.load(std::memory_order_relaxed) == std::this_thread::get_id();
        benchmark::DoNotOptimize(mine);
        if (!mine) {
            lock.mutex.lock_shared();
            lock.mutex.unlock_shared();
        }
    }
}
BENCHMARK(BM_SharedMutexReadLockSteps)->ThreadRange(1, 4)->UseRealTime();

void BM_SpellValidWord(benchmark::State& state) {
    zyn::nlp::LatinNlpSession& s = session();
    const std::vector<std::string> words = {"the", "house", "because", "yesterday", "information", "people"};
    const std::vector<std::string> previous;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.spell(words[i++ % words.size()], previous, 5 | (3 << 8)));
    }
}
BENCHMARK(BM_SpellValidWord)->ThreadRange(1, 4)->UseRealTime();

void BM_SuggestPrefix(benchmark::State& state) {
    zyn::nlp::LatinNlpSession& s = session();
    const std::vector<std::string> prefixes = {"the", "hou", "bec", "yes", "inf", "peo"};
    const std::vector<std::string> previous = {"I", "think"};
    std::vector<std::unique_ptr<zyn::nlp::SuggestionCandidate>> results;
    std::size_t i = 0;
    for (auto _ : state) {
        s.suggest(prefixes[i++ % prefixes.size()], previous, 8 | (3 << 8), results);
        benchmark::DoNotOptimize(results.data());
    }
}
BENCHMARK(BM_SuggestPrefix)->ThreadRange(1, 4)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
