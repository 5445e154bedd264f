// Crash-safe replacement of a file's whole content, used by Dictionary::persistToDisk.
//
// A regular file (or a path that does not exist yet) is never written in place: the content
// goes into a new temporary file in the same folder, which is flushed, synced and then renamed
// over the target, after which the folder is synced. A process killed at any moment, a full
// disk or any other failure therefore leaves either the previous file or the complete new one.
//
// Symbolic links are followed: the file a link points to is replaced, the link stays. The
// replaced file keeps its permission bits; a new file gets 0666 minus the process umask, as a
// plain open would give it. A target that exists but is neither a regular file nor a folder
// (a character device, a FIFO) cannot be renamed over and is written in place, with every
// write failure reported.
//
// Thread safety: none needed beyond the file system's; two concurrent replacements of the same
// file leave one of the two contents.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace zyn::nlp::detail {

// Replaces the content of `path` by what `write` puts into the stream it is given.
// Throws std::runtime_error naming `path`: "Cannot open file '<path>'" when the file (or its
// temporary sibling) cannot be created, otherwise a message saying which step failed and why.
// On every failure before the final rename the previous file is untouched and no temporary
// file remains. Exceptions thrown by `write` itself propagate unchanged, after the same
// clean-up, except a failure of the stream, which is reported as a write failure of the file.
void replaceFileContent(const std::filesystem::path& path, const std::function<void(std::ostream&)>& write);

// What a file was when it was looked at: which file (device and inode) and its size and times.
// Every save renames a new file over the old one, so a file that another process saved since
// has another inode; a file written in place has other times or another size.
struct FileIdentity {
    // False when the file could not be examined (its identity is then unknown).
    bool known = false;
    // False when nothing was at the path.
    bool exists = false;
    bool regular = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;

    // Whether both name the same file in the same state; an unknown identity equals nothing.
    bool sameState(const FileIdentity& other) const;
    // Whether both name the same existing file, whatever its state.
    bool sameFile(const FileIdentity& other) const {
        return known && other.known && exists && other.exists && device == other.device && inode == other.inode;
    }
};

// The identity of the file `path` names (symbolic links followed).
FileIdentity identityOf(const std::filesystem::path& path);

// The whole content of the file at `path`, every read checked; `identity`, when not null, gets
// the identity of the file read. A read that fails with EIO is tried again a few times, after
// short pauses (flash memory may fail a read once and answer the next); EINTR is retried at
// once. Throws std::runtime_error "Cannot open file '<path>'" when it cannot be opened,
// "Cannot open file '<path>': it is a folder" for a folder, and "Cannot read file '<path>':
// <reason>" when a read fails for good.
std::string readWholeFile(const std::filesystem::path& path, FileIdentity* identity = nullptr);

// An exclusive advisory lock (flock) that saves of one file take, on "<file>.lock" beside the
// file that `path` names (symbolic links followed, so every spelling of a file, and every link
// to it, shares one lock). The constructor waits for the lock; the destructor removes the lock
// file and releases the lock, so nothing stays beside the file once no save runs. A lock file
// removed (or replaced) while a process waited for it is not the lock any more: after taking
// the lock the constructor checks that the path still names the file it locked, and otherwise
// starts again on the file now there. So removing the file on release never lets two holders
// in at once, among processes that lock this way. A killed holder leaves an empty lock file,
// which the next save takes over and removes.
//
// Throws std::runtime_error "Cannot open file '<path>'" when the lock file cannot be created
// (a read-only folder, where the save's new file could not be created either).
class FileLock {
  public:
    explicit FileLock(const std::filesystem::path& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    std::filesystem::path lockPath_;
    int fd_ = -1;
};

// Whether a save of `path` writes a file of its own (a regular file, or nothing there yet):
// only such saves take a FileLock. A device or FIFO is written in place.
bool savesThroughLock(const std::filesystem::path& path);

// Keeps the file `path` names as it is now under the first free name "<path>.unreadable",
// "<path>.unreadable-2", ... beside it: a hard link to it, or, on a file system without hard
// links, a copy. Never replaces a file; a name that already holds this file (the same inode, or
// for a copy the same bytes) is taken again instead of making another. The path itself is left
// as it is. Returns the name, or an empty path with `reason` set. Only a regular file is kept.
std::filesystem::path keepCopyAside(const std::filesystem::path& path, std::string& reason);

// Removes the temporary files that replacements of `path` left behind when their process was
// killed. A replacement holds a lock on its temporary file for as long as it runs, and locks
// go with their process, so a temporary file that can be locked belongs to no running save.
// Best effort: a file that cannot be examined or removed stays.
void removeStaleTemporaryFiles(const std::filesystem::path& path);

}  // namespace zyn::nlp::detail
