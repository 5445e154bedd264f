// An allocator that maps every allocation from the system and unmaps it when freed.
//
// For the large scratch arrays of a load (lookup tables, word tables), which live only while
// the load runs: from the general heap they would be freed between the trie's own small
// objects, and those pages would stay resident after the load, since a heap only gives back
// its free top. Mapped, they are given back the moment they are freed, and a new mapping
// reads as zeros.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace zyn::nlp::detail {

template <class T>
struct MappedAllocator {
    using value_type = T;

    MappedAllocator() = default;
    template <class U>
    MappedAllocator(const MappedAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n == 0) n = 1;
        if (n > static_cast<std::size_t>(-1) / 2 / sizeof(T)) throw std::bad_alloc();
        void* memory = ::mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }

    void deallocate(T* memory, std::size_t n) noexcept { ::munmap(memory, (n == 0 ? 1 : n) * sizeof(T)); }

    template <class U>
    bool operator==(const MappedAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace zyn::nlp::detail
