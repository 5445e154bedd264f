// Where trie nodes, their children arrays and their records' properties live: bump-allocated
// from chunks of 2 MiB that the process maps for itself.
//
// A trie is built node by node and torn down as a whole (nodes are never removed one by one
// while the trie lives), so a general-purpose allocator's per-object book-keeping and free
// lists buy nothing here: each node costs its own size and no header, consecutive nodes of a
// load lie next to each other, and a chunk whose every object has been freed is unmapped,
// giving the memory back at once. Apart from the one case below, freed space is not reused
// before its whole chunk is free, so a new trie built after an old one was torn down gets
// fresh, contiguous chunks instead of the old one's scattered slots.
//
// Each thread bumps in a chunk of its own, so allocation takes no lock. A chunk's header counts
// its live objects: while a thread still bumps in it the count carries a large bias, so that
// frees (from any thread) cannot reach zero; when the thread moves to a new chunk or ends, it
// removes the bias less what it allocated, and whoever brings the count to zero unmaps the
// chunk. What a thread frees in its own current chunk is reused for its next object of the
// same size (the old storage of a children array that grew goes to the next node's array);
// nothing is kept for reuse once the thread has left the chunk. Chunks are made of small
// pages, touched as they fill: with the transparent huge page hint a large load spent twice
// the system time here (the kernel compacting and clearing 2 MiB pages at each fault).
//
// Builds with AddressSanitizer or ThreadSanitizer use the global heap instead, so that the
// sanitizers see every object.
#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include "nlp/core/entry_properties.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZYN_TRIE_ARENA 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZYN_TRIE_ARENA 0
#endif
#endif
#ifndef ZYN_TRIE_ARENA
#define ZYN_TRIE_ARENA 1
#endif

namespace zyn::nlp::detail {

#if ZYN_TRIE_ARENA

namespace {

constexpr std::size_t chunkBytes = std::size_t(2) << 20;
// Objects above this size go to the global heap.
constexpr std::size_t largestInChunk = 512;
constexpr int64_t openBias = int64_t(1) << 62;

struct alignas(64) ChunkHeader {
    std::atomic<int64_t> live{openBias};
};

constexpr std::size_t sizeClasses = largestInChunk / 8 + 1;

struct ThreadChunk {
    char* next = nullptr;
    char* end = nullptr;
    ChunkHeader* header = nullptr;
    int64_t allocated = 0;  // objects bumped in this chunk
    std::size_t chunks = 0;
    // Objects of this chunk that this thread freed again, by size in steps of 8, for reuse
    // (the storage of a children array that grew, mostly); `listed` counts them.
    void* freed[sizeClasses] = {};
    int64_t listed = 0;
};

thread_local constinit ThreadChunk current{};

ChunkHeader* headerOf(void* storage) {
    return reinterpret_cast<ChunkHeader*>(reinterpret_cast<uintptr_t>(storage) & ~(uintptr_t(chunkBytes) - 1));
}

// Chunks freed whole, kept mapped for the next ones a thread needs (up to keptChunks): a trie
// loaded again after the last one was torn down then writes to pages that are already there
// instead of faulting in and clearing new ones. Kept chunks are marked free to the kernel,
// which may take their pages back under memory pressure.
constexpr std::size_t keptChunks = 64;

struct KeptChunks {
    std::mutex mutex;
    std::vector<void*> chunks;
};

KeptChunks& keptChunkList() {
    static KeptChunks* kept = new KeptChunks;  // never destroyed: chunks are freed during exit too
    return *kept;
}

void unmapChunk(ChunkHeader* header) {
    header->~ChunkHeader();
    KeptChunks& kept = keptChunkList();
    {
        std::lock_guard lock(kept.mutex);
        if (kept.chunks.size() < keptChunks) {
            try {
                kept.chunks.push_back(header);
#ifdef MADV_FREE
                ::madvise(header, chunkBytes, MADV_FREE);
#endif
                return;
            } catch (...) {
                // No room in the list: the chunk is unmapped instead.
            }
        }
    }
    ::munmap(header, chunkBytes);
}

void* mapAlignedChunk();

void* keptOrNewChunk() {
    KeptChunks& kept = keptChunkList();
    {
        std::lock_guard lock(kept.mutex);
        if (!kept.chunks.empty()) {
            void* chunk = kept.chunks.back();
            kept.chunks.pop_back();
            return chunk;
        }
    }
    return mapAlignedChunk();
}

// The thread stops bumping in its chunk: the bias goes, the chunk is unmapped when nothing in
// it lives any more.
void retireCurrent() noexcept {
    ChunkHeader* header = current.header;
    if (header == nullptr) return;
    const int64_t adjustment = openBias - (current.allocated - current.listed);
    const std::size_t chunks = current.chunks;
    current = ThreadChunk{};
    current.chunks = chunks;
    if (header->live.fetch_sub(adjustment, std::memory_order_acq_rel) == adjustment) unmapChunk(header);
}

struct RetireAtThreadExit {
    ~RetireAtThreadExit() { retireCurrent(); }
};

// A chunk-aligned mapping of chunkBytes: twice that is mapped and the ends are cut off.
void* mapAlignedChunk() {
    void* raw = ::mmap(nullptr, 2 * chunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto begin = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (begin + chunkBytes - 1) & ~(uintptr_t(chunkBytes) - 1);
    if (aligned > begin) ::munmap(raw, aligned - begin);
    const uintptr_t tail = begin + 2 * chunkBytes - (aligned + chunkBytes);
    if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + chunkBytes), tail);
    return reinterpret_cast<void*>(aligned);
}

void openChunk() {
    thread_local RetireAtThreadExit retireAtExit;
    (void)retireAtExit;
    void* memory = keptOrNewChunk();
    retireCurrent();
    auto* header = new (memory) ChunkHeader;
    current.header = header;
    current.next = static_cast<char*>(memory) + sizeof(ChunkHeader);
    current.end = static_cast<char*>(memory) + chunkBytes;
    current.allocated = 0;
    current.chunks += 1;
}

}  // namespace

void* allocateTrieStorage(std::size_t size) {
    if (size > largestInChunk) return ::operator new(size);
    // Sizes in steps of 8; an object whose size is a multiple of 16 may need 16-byte alignment.
    size = (size + 7) & ~std::size_t(7);
    if (void* reused = current.freed[size / 8]) {
        current.freed[size / 8] = *static_cast<void**>(reused);
        current.listed -= 1;
        return reused;
    }
    const std::size_t alignment = size % 16 == 0 ? 16 : 8;
    auto at = reinterpret_cast<uintptr_t>(current.next);
    at = (at + alignment - 1) & ~(uintptr_t(alignment) - 1);
    if (current.header == nullptr || at + size > reinterpret_cast<uintptr_t>(current.end)) {
        openChunk();
        at = reinterpret_cast<uintptr_t>(current.next);
        at = (at + alignment - 1) & ~(uintptr_t(alignment) - 1);
    }
    current.next = reinterpret_cast<char*>(at + size);
    current.allocated += 1;
    return reinterpret_cast<void*>(at);
}

void releaseTrieStorage(void* storage, std::size_t size) noexcept {
    if (storage == nullptr) return;
    if (size > largestInChunk) {
        ::operator delete(storage);
        return;
    }
    ChunkHeader* header = headerOf(storage);
    if (header == current.header) {
        // Freed in the chunk this thread still bumps in: kept for the next object of its size.
        size = (size + 7) & ~std::size_t(7);
        *static_cast<void**>(storage) = current.freed[size / 8];
        current.freed[size / 8] = storage;
        current.listed += 1;
        return;
    }
    if (header->live.fetch_sub(1, std::memory_order_acq_rel) == 1) unmapChunk(header);
}

#else

void* allocateTrieStorage(std::size_t size) { return ::operator new(size); }

void releaseTrieStorage(void* storage, std::size_t) noexcept { ::operator delete(storage); }

#endif

}  // namespace zyn::nlp::detail
