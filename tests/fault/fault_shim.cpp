// An LD_PRELOAD library that makes file system calls fail on request, for the fault tests.
// It reads its instructions from the environment at every call, so a test process can change
// them between steps:
//
//   ZYN_FAULT_PATH        only calls on paths that contain this text are touched (required)
//   ZYN_FAULT_READ_EIO_AFTER=N
//                         read() on such a file returns at most N bytes in all, then fails
//                         with EIO (a failing flash chip part-way through a file)
//   ZYN_FAULT_READ_EIO_TIMES=K
//                         with ZYN_FAULT_READ_EIO_AFTER: only the first K reads past the N
//                         bytes fail (counted over the whole process), later ones read on (a
//                         read error that a retry gets past)
//   ZYN_FAULT_STEP=open|fchmod|write|fsync|close|rename|link
//                         that call fails on such a file: open (of a file to be created)
//                         with ENOSPC, write with ENOSPC, link and linkat with EPERM (a file
//                         system without hard links), the others with EIO
//
// A descriptor's path is read from /proc/self/fd, so files opened inside the C library (as
// std::ifstream does) are recognised too. zyn_fault_shim_loaded lets a test check that the
// library is in place.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

bool matches(const char* path) {
    const char* wanted = std::getenv("ZYN_FAULT_PATH");
    return wanted != nullptr && *wanted != '\0' && path != nullptr && std::strstr(path, wanted) != nullptr;
}

bool fdMatches(int fd) {
    if (std::getenv("ZYN_FAULT_PATH") == nullptr) return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    if (length <= 0) return false;
    path[length] = '\0';
    return matches(path);
}

bool stepIs(const char* step) {
    const char* wanted = std::getenv("ZYN_FAULT_STEP");
    return wanted != nullptr && std::strcmp(wanted, step) == 0;
}

// Bytes read so far per descriptor of a matching file, and the reads failed so far.
std::mutex readMutex;
std::map<int, long long> bytesRead;
long long readsFailed = 0;

}  // namespace

extern "C" {

int zyn_fault_shim_loaded = 1;

// Starts the count of ZYN_FAULT_READ_EIO_TIMES again.
void zyn_fault_shim_reset() {
    const std::lock_guard<std::mutex> lock(readMutex);
    readsFailed = 0;
}

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if ((flags & O_CREAT) && stepIs("open") && matches(path)) {
        errno = ENOSPC;
        return -1;
    }
    static const auto next = real<int (*)(const char*, int, ...)>("open");
    const int fd = next(path, flags, mode);
    if (fd >= 0) {
        const std::lock_guard<std::mutex> lock(readMutex);
        bytesRead.erase(fd);
    }
    return fd;
}

int open64(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    return open(path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t size) {
    static const auto next = real<ssize_t (*)(int, void*, size_t)>("read");
    const char* limitText = std::getenv("ZYN_FAULT_READ_EIO_AFTER");
    if (limitText == nullptr || !fdMatches(fd)) return next(fd, buffer, size);
    const long long limit = std::atoll(limitText);
    const char* timesText = std::getenv("ZYN_FAULT_READ_EIO_TIMES");
    std::unique_lock<std::mutex> lock(readMutex);
    if (timesText != nullptr && readsFailed >= std::atoll(timesText)) {
        lock.unlock();
        return next(fd, buffer, size);
    }
    long long& done = bytesRead[fd];
    if (done >= limit) {
        ++readsFailed;
        errno = EIO;
        return -1;
    }
    const size_t allowed = static_cast<size_t>(limit - done) < size ? static_cast<size_t>(limit - done) : size;
    lock.unlock();
    const ssize_t got = next(fd, buffer, allowed);
    lock.lock();
    if (got > 0) bytesRead[fd] += got;
    return got;
}

int fchmod(int fd, mode_t mode) {
    if (stepIs("fchmod") && fdMatches(fd)) {
        errno = EIO;
        return -1;
    }
    static const auto next = real<int (*)(int, mode_t)>("fchmod");
    return next(fd, mode);
}

ssize_t write(int fd, const void* buffer, size_t size) {
    if (stepIs("write") && fdMatches(fd)) {
        errno = ENOSPC;
        return -1;
    }
    static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    return next(fd, buffer, size);
}

int fsync(int fd) {
    if (stepIs("fsync") && fdMatches(fd)) {
        errno = EIO;
        return -1;
    }
    static const auto next = real<int (*)(int)>("fsync");
    return next(fd);
}

int close(int fd) {
    static const auto next = real<int (*)(int)>("close");
    if (stepIs("close") && fdMatches(fd)) {
        // The descriptor is released all the same, as the kernel does when close reports an
        // error of the write-back.
        next(fd);
        errno = EIO;
        return -1;
    }
    return next(fd);
}

int link(const char* from, const char* to) {
    if (stepIs("link") && (matches(from) || matches(to))) {
        errno = EPERM;
        return -1;
    }
    static const auto next = real<int (*)(const char*, const char*)>("link");
    return next(from, to);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    if (stepIs("link") && (matches(from) || matches(to))) {
        errno = EPERM;
        return -1;
    }
    static const auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    return next(fromFolder, from, toFolder, to, flags);
}

int rename(const char* from, const char* to) {
    if (stepIs("rename") && (matches(from) || matches(to))) {
        errno = EIO;
        return -1;
    }
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    return next(from, to);
}

}  // extern "C"
