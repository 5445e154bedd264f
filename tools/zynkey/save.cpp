// Saving a dictionary without losing what another process saved meanwhile.
//
// Two zynkey processes may have the same user dictionary loaded (a repl left open while
// `train --save` runs). Writing the in-memory dictionary back would drop whatever the other one
// saved since this one loaded the file. So a save takes an advisory lock (flock) on
// "<file>.lock" beside the dictionary, loads the file as it is now into the dictionary's slot
// (through a copy: the session loads a path only once), applies this process's recorded changes
// (the sentences it trained, the words it forgot) to it again, and writes it; the lock is held
// from the read to the rename, so saves of cooperating processes follow one another and each
// builds on the last. Replaying the changes gives what making them on the current file would
// have given; had nobody else saved, it is what this process held. The changes go through the
// session, beside its other dictionaries, because forgetting depends on them.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fmt/format.h>

#include "cli.hpp"

namespace fs = std::filesystem;

namespace zynkey_cli {

namespace {

// An exclusive flock on a lock file, released when the object goes away.
class FileLock {
  public:
    explicit FileLock(const fs::path& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) throw Failure(fmt::format("{}: cannot open the lock file: {}", path.string(), std::strerror(errno)));
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd_);
            throw Failure(fmt::format("{}: cannot lock: {}", path.string(), std::strerror(error)));
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { ::close(fd_); }  // closing releases the lock

  private:
    int fd_ = -1;
};

}  // namespace

zyn::nlp::LatinDictionary& SessionSetup::dictionary(int slot) {
    auto& slots = session->state.dictionaries;
    if (slot < 0 || static_cast<std::size_t>(slot) >= slots.size() || !slots[static_cast<std::size_t>(slot)]) {
        throw Failure(fmt::format("{}: no dictionary in slot {} (the configuration loads {})", configPath.string(), slot,
                                  slots.size()));
    }
    return *slots[static_cast<std::size_t>(slot)];
}

void SessionSetup::change(int slot, const DictionaryChange& change) {
    change(*session, dictionary(slot));
    changes[slot].push_back(change);
}

void SessionSetup::train(int slot, const std::vector<std::string>& sentence, int ngramLevel) {
    change(slot, [sentence, ngramLevel](zyn::nlp::LatinNlpSession& s, zyn::nlp::LatinDictionary& d) {
        s.train(&d, sentence, ngramLevel);
    });
}

void SessionSetup::save(int slot) {
    const fs::path path = dictionary(slot).filePath;
    if (slot == 0 && !userDictionarySavable()) {
        throw Failure(fmt::format("the user dictionary is not saved: {}", userDictionaryUnsaved));
    }
    if (slot == 0) createUserDictionaryFolder(path);
    FileLock lock(fs::path(path.string() + ".lock"));
    std::error_code ec;
    const TempFile current(fs::exists(path, ec) ? readWholeFile(path) : emptyDictionaryText());
    try {
        session->loadDictionary(current.path, slot);
    } catch (const std::exception& e) {
        throw Failure(fmt::format("{}: not saved: the file cannot be read again to merge with ({}); it is left as it is",
                                  path.string(), e.what()));
    }
    zyn::nlp::LatinDictionary& reloaded = dictionary(slot);
    reloaded.filePath = path;
    for (const auto& change : changes[slot]) change(*session, reloaded);
    try {
        reloaded.persistToDisk();
    } catch (const std::exception& e) {
        throw Failure(fmt::format("{}: cannot save the dictionary: {}", path.string(), e.what()));
    }
    changes[slot].clear();  // on disk now: a later save must not apply them twice
}

}  // namespace zynkey_cli
