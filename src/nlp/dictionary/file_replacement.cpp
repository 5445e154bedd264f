#include "nlp/dictionary/file_replacement.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace zyn::nlp::detail {

namespace fs = std::filesystem;

namespace {

// Symbolic links followed before giving up, as the kernel does (ELOOP).
constexpr int maxSymlinkHops = 40;
// Attempts at a fresh temporary name before giving up.
constexpr int maxTemporaryNameAttempts = 100;

[[noreturn]] void throwCannotOpen(const fs::path& path) {
    throw std::runtime_error("Cannot open file '" + path.string() + "'");
}

[[noreturn]] void throwFailure(const char* what, const fs::path& path, int error) {
    throw std::runtime_error(fmt::format("Cannot {} file '{}': {}", what, path.string(), std::strerror(error)));
}

// A stream buffer writing to a file descriptor through a fixed buffer. The first failing
// write is remembered (its errno) and every later write fails too, so the ostream above
// goes bad and stays bad.
class DescriptorBuffer : public std::streambuf {
  public:
    explicit DescriptorBuffer(int fd) : fd_(fd), buffer_(1 << 16) {
        setp(buffer_.data(), buffer_.data() + buffer_.size());
    }

    int error() const { return error_; }

  protected:
    int_type overflow(int_type ch) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }

    int sync() override { return drain() ? 0 : -1; }

  private:
    bool drain() {
        if (error_ != 0) return false;
        const char* data = pbase();
        std::size_t size = static_cast<std::size_t>(pptr() - pbase());
        while (size > 0) {
            ssize_t written = ::write(fd_, data, size);
            if (written < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                return false;
            }
            if (written == 0) {  // no progress and no error: treat as a full device
                error_ = ENOSPC;
                return false;
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return true;
    }

    int fd_;
    std::vector<char> buffer_;
    int error_ = 0;
};

// Follows symbolic links from `path` to the file they finally name (which need not exist).
// A relative link target is relative to the folder of the link.
fs::path resolveTarget(const fs::path& path, const fs::path& shownPath) {
    fs::path target = path;
    for (int hops = 0;; ++hops) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0) {
            if (errno == ENOENT) return target;  // a new file (or a dangling link's target)
            throwCannotOpen(shownPath);
        }
        if (!S_ISLNK(info.st_mode)) return target;
        if (hops == maxSymlinkHops) throwCannotOpen(shownPath);
        std::error_code ec;
        fs::path link = fs::read_symlink(target, ec);
        if (ec) throwCannotOpen(shownPath);
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
}

// Closes the descriptor when the writing step leaves early.
class DescriptorGuard {
  public:
    explicit DescriptorGuard(int fd) : fd_(fd) {}
    ~DescriptorGuard() {
        if (fd_ >= 0) ::close(fd_);
    }
    DescriptorGuard(const DescriptorGuard&) = delete;
    DescriptorGuard& operator=(const DescriptorGuard&) = delete;

    int get() const { return fd_; }
    // Closes now and reports close's own failure (EINTR still closes the descriptor on Linux).
    int close() {
        int result = ::close(fd_);
        fd_ = -1;
        if (result != 0 && errno != EINTR) return errno;
        return 0;
    }

  private:
    int fd_;
};

// Runs the writer on a stream over `fd`, flushes, and throws the write failure if any.
void writeThrough(int fd, const std::function<void(std::ostream&)>& write, const fs::path& shownPath) {
    DescriptorBuffer buffer(fd);
    std::ostream stream(&buffer);
    try {
        write(stream);
    } catch (...) {
        if (buffer.error() != 0) throwFailure("write", shownPath, buffer.error());
        throw;
    }
    stream.flush();
    if (buffer.error() != 0) throwFailure("write", shownPath, buffer.error());
    if (!stream) throwFailure("write", shownPath, EIO);
}

// Writes into an existing device or FIFO: there is no folder entry that could be swapped.
void writeInPlace(const fs::path& target, const std::function<void(std::ostream&)>& write, const fs::path& shownPath) {
    DescriptorGuard fd(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (fd.get() < 0) throwCannotOpen(shownPath);
    writeThrough(fd.get(), write, shownPath);
    if (int error = fd.close(); error != 0) throwFailure("close", shownPath, error);
}

// A random name part for the temporary file. The generator is seeded again in a forked
// child: otherwise parent and children would try the same names in the same order, and the
// temporary files of killed children would be tried over and over.
std::string randomSuffix() {
    struct Source {
        pid_t pid = -1;
        std::mt19937_64 generator;
    };
    static thread_local Source source;
    const pid_t pid = ::getpid();
    if (source.pid != pid) {
        std::random_device device;
        source.generator.seed((static_cast<uint64_t>(device()) << 32) ^ device() ^ static_cast<uint64_t>(pid));
        source.pid = pid;
    }
    return fmt::format("{:016x}", source.generator());
}

// The name of a temporary file of `name`: "." + name + "." + 16 hexadecimal digits + ".tmp".
bool isTemporaryNameOf(const std::string& candidate, const std::string& name) {
    const std::size_t prefix = name.size() + 2;
    if (candidate.size() != prefix + 16 + 4) return false;
    if (candidate[0] != '.' || candidate.compare(1, name.size(), name) != 0 || candidate[prefix - 1] != '.') return false;
    for (std::size_t i = prefix; i < prefix + 16; ++i) {
        const char c = candidate[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return candidate.compare(prefix + 16, 4, ".tmp") == 0;
}

}  // namespace

namespace {

FileIdentity identityFrom(const struct stat& info) {
    FileIdentity identity;
    identity.known = true;
    identity.exists = true;
    identity.regular = S_ISREG(info.st_mode);
    identity.device = static_cast<uint64_t>(info.st_dev);
    identity.inode = static_cast<uint64_t>(info.st_ino);
    identity.size = static_cast<int64_t>(info.st_size);
    identity.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    identity.changedNs = static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return identity;
}

// Pauses before the retries of a read that failed with EIO: a failing flash read is often
// answered on the next try, and a keyboard start may wait this long, but no longer.
constexpr std::chrono::milliseconds readRetryPauses[] = {std::chrono::milliseconds(10), std::chrono::milliseconds(50),
                                                          std::chrono::milliseconds(200)};

}  // namespace

bool FileIdentity::sameState(const FileIdentity& other) const {
    if (!known || !other.known) return false;
    if (!exists || !other.exists) return exists == other.exists;
    return device == other.device && inode == other.inode && size == other.size && modifiedNs == other.modifiedNs &&
           changedNs == other.changedNs;
}

FileIdentity identityOf(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return identityFrom(info);
    FileIdentity identity;
    identity.known = errno == ENOENT;
    return identity;
}

std::string readWholeFile(const fs::path& path, FileIdentity* identity) {
    DescriptorGuard fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throwCannotOpen(path);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throwFailure("read", path, errno);
    if (S_ISDIR(info.st_mode)) {
        throw std::runtime_error("Cannot open file '" + path.string() + "': it is a folder");
    }
    if (identity != nullptr) *identity = identityFrom(info);
    std::string content;
    if (S_ISREG(info.st_mode) && info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
    std::vector<char> buffer(1 << 16);
    std::size_t retries = 0;
    while (true) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            // A failed read moves no file offset: the same read is tried again.
            if (errno == EIO && retries < std::size(readRetryPauses)) {
                std::this_thread::sleep_for(readRetryPauses[retries++]);
                continue;
            }
            throwFailure("read", path, errno);
        }
        if (got == 0) break;
        content.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return content;
}

FileLock::FileLock(const fs::path& path) {
    const fs::path target = resolveTarget(path, path);
    lockPath_ = target;
    lockPath_ += ".lock";
    while (true) {
        const int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EINTR) continue;
            // Where the lock file cannot be created, neither can the new file of the save.
            throwCannotOpen(path);
        }
        int result;
        while ((result = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (result != 0) {
            const int error = errno;
            ::close(fd);
            throw std::runtime_error(fmt::format("Cannot open file '{}': cannot lock '{}': {}", path.string(),
                                                 lockPath_.string(), std::strerror(error)));
        }
        // The holder before may have removed the lock file while this process waited: the lock
        // is then on a file nobody else opens any more. Only the file the path names counts.
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::stat(lockPath_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            fd_ = fd;
            return;
        }
        ::close(fd);
    }
}

FileLock::~FileLock() {
    // Removed while still held, so that whoever opened it meanwhile finds it gone once the lock
    // is theirs and starts again on a new one.
    ::unlink(lockPath_.c_str());
    ::close(fd_);
}

bool savesThroughLock(const fs::path& path) {
    if (path.empty()) return false;
    try {
        const fs::path target = resolveTarget(path, path);
        struct stat info {};
        if (::stat(target.c_str(), &info) != 0) return errno == ENOENT;
        return S_ISREG(info.st_mode);
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

// Whether the regular file `candidate` holds exactly `content`.
bool holdsExactly(const fs::path& candidate, const std::string& content) {
    try {
        return readWholeFile(candidate) == content;
    } catch (const std::exception&) {
        return false;
    }
}

// Creates `aside` (it must not exist) holding `content`, synced; false with `error` set.
bool writeNewFile(const fs::path& aside, const std::string& content, mode_t mode, int& error) {
    DescriptorGuard fd(::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.get() < 0) {
        error = errno;
        return false;
    }
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd.get(), data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            error = written < 0 ? errno : ENOSPC;
            ::unlink(aside.c_str());
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::fsync(fd.get()) != 0 || fd.close() != 0) {
        error = errno;
        ::unlink(aside.c_str());
        return false;
    }
    return true;
}

}  // namespace

fs::path keepCopyAside(const fs::path& path, std::string& reason) {
    struct stat original {};
    if (::stat(path.c_str(), &original) != 0) {
        reason = std::strerror(errno);
        return {};
    }
    if (!S_ISREG(original.st_mode)) {
        reason = "it is not a regular file";
        return {};
    }
    std::string content;  // read only when a copy is needed
    bool haveContent = false;
    // Reads the file once, the first time a copy needs its bytes; false (with `reason`) when it
    // cannot be read.
    const auto readContent = [&]() {
        if (haveContent) return true;
        try {
            content = readWholeFile(path);
        } catch (const std::exception& error) {
            reason = error.what();
            return false;
        }
        haveContent = true;
        return true;
    };
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        fs::path aside = path;
        aside += attempt == 1 ? std::string(".unreadable") : fmt::format(".unreadable-{}", attempt);
        struct stat existing {};
        if (::lstat(aside.c_str(), &existing) == 0) {
            if (existing.st_dev == original.st_dev && existing.st_ino == original.st_ino) return aside;
            if (S_ISREG(existing.st_mode) && existing.st_size == original.st_size) {
                if (!readContent()) return {};
                if (holdsExactly(aside, content)) return aside;
            }
            continue;
        }
        // A hard link keeps the very file, whatever later saves rename over the path.
        if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), AT_SYMLINK_FOLLOW) == 0) return aside;
        if (errno == EEXIST) continue;
        if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EXDEV && errno != EMLINK &&
            errno != ENOSYS) {
            reason = std::strerror(errno);
            return {};
        }
        if (!readContent()) return {};
        int error = 0;
        if (writeNewFile(aside, content, original.st_mode & 07777, error)) return aside;
        if (error == EEXIST) continue;
        reason = std::strerror(error);
        return {};
    }
    reason = "no free name beside it";
    return {};
}

void removeStaleTemporaryFiles(const fs::path& path) {
    fs::path target;
    try {
        target = resolveTarget(path, path);
    } catch (const std::exception&) {
        return;
    }
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string name = target.filename().string();
    if (name.empty()) return;
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(directory)) {
        if (isTemporaryNameOf(entry->d_name, name)) stale.emplace_back(entry->d_name);
    }
    ::closedir(directory);
    for (const std::string& candidate : stale) {
        const fs::path file = folder / candidate;
        DescriptorGuard fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.get() < 0) continue;
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        // A running save holds the lock; a killed one's lock went with its process.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        ::unlink(file.c_str());
    }
}

void replaceFileContent(const fs::path& path, const std::function<void(std::ostream&)>& write) {
    if (path.empty()) throwCannotOpen(path);
    const fs::path target = resolveTarget(path, path);

    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) throwCannotOpen(path);
    if (exists && !S_ISREG(info.st_mode)) {
        writeInPlace(target, write, path);
        return;
    }

    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string name = target.filename().string();
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < maxTemporaryNameAttempts && fd < 0; ++attempt) {
        temporary = folder / ("." + name + "." + randomSuffix() + ".tmp");
        // 0666 and the umask give a new file the mode a plain open would; an existing
        // target's bits are copied below.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) throwCannotOpen(path);

    DescriptorGuard guard(fd);
    // Held until the descriptor is closed (or the process dies): tells removeStaleTemporaryFiles
    // that this temporary file belongs to a save still running.
    ::flock(fd, LOCK_EX | LOCK_NB);
    removeStaleTemporaryFiles(target);
    bool renamed = false;
    try {
        if (exists && ::fchmod(fd, info.st_mode & 07777) != 0) throwFailure("set the permissions of", path, errno);
        writeThrough(fd, write, path);
        while (::fsync(fd) != 0) {
            if (errno != EINTR) throwFailure("sync", path, errno);
        }
        if (int error = guard.close(); error != 0) throwFailure("close", path, error);
        if (::rename(temporary.c_str(), target.c_str()) != 0) throwFailure("replace", path, errno);
        renamed = true;
    } catch (...) {
        if (!renamed) ::unlink(temporary.c_str());
        throw;
    }

    // Make the rename itself durable. The new content is in place already; a failure here is
    // still reported, since the caller asked for a save that survives a power loss.
    DescriptorGuard folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() < 0) throwFailure("sync the folder of", path, errno);
    while (::fsync(folderFd.get()) != 0) {
        if (errno == EINTR) continue;
        // File systems that cannot sync a folder say so with EINVAL; there is nothing to do.
        if (errno == EINVAL) break;
        throwFailure("sync the folder of", path, errno);
    }
}

}  // namespace zyn::nlp::detail
