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

// The whole content of the file at `path`, every read checked. Throws std::runtime_error
// "Cannot open file '<path>'" when it cannot be opened or is a folder, and
// "Cannot read file '<path>': <reason>" when a read fails.
std::string readWholeFile(const std::filesystem::path& path);

// Removes the temporary files that replacements of `path` left behind when their process was
// killed. A replacement holds a lock on its temporary file for as long as it runs, and locks
// go with their process, so a temporary file that can be locked belongs to no running save.
// Best effort: a file that cannot be examined or removed stays.
void removeStaleTemporaryFiles(const std::filesystem::path& path);

}  // namespace zyn::nlp::detail
