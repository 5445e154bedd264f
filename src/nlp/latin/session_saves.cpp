// The session's knowledge of its dictionaries' files: the changes recorded for merging saves,
// the refusal of a user dictionary that is a base dictionary's file, and the report of a user
// dictionary read in part.
#include "nlp/latin/session_saves.hpp"

#include <stdexcept>
#include <utility>

#include <fmt/format.h>

namespace zyn::nlp {

// The report and the files' state live behind a pointer: the public header names no internal
// type.
LatinNlpSession::LatinNlpSession() : files_(std::make_unique<detail::SessionFiles>()) {}

LatinNlpSession::~LatinNlpSession() = default;

void LatinNlpSession::recordChange(const LatinDictionary* dictionary, int kind, std::vector<std::string> words,
                                   int level, int32_t day, std::vector<std::size_t> chosen) {
    if (files_->replaying) return;
    // Only the dictionaries of the session's slots are saved through it.
    const auto id = static_cast<std::size_t>(static_cast<unsigned char>(dictionary->id));
    if (dictionary->id < 0 || id >= state.dictionaries.size() || state.dictionaries[id].get() != dictionary) return;
    files_->at(id).changes.push_back(
        {static_cast<detail::SessionFiles::ChangeKind>(kind), std::move(words), level, day, std::move(chosen)});
}

namespace detail {

namespace {

[[noreturn]] void throwShared(const std::filesystem::path& user, const std::filesystem::path& base) {
    throw std::runtime_error(fmt::format(
        "Cannot use '{}' as the user dictionary: it is the same file as the base dictionary '{}'. Saving the user "
        "dictionary would rewrite the base dictionary; give the user dictionary a file of its own",
        user.native(), base.native()));
}

}  // namespace

void refuseSharedFile(const LatinNlpSessionState& state, const std::filesystem::path& path, std::size_t slot) {
    const auto& slots = state.dictionaries;
    if (slot != 0) {
        if (slots.empty() || slots[0] == nullptr || slots[0]->filePath.empty() || slots[0]->filePath == path) return;
        if (identityOf(path).sameFile(identityOf(slots[0]->filePath))) throwShared(slots[0]->filePath, path);
        return;
    }
    const FileIdentity user = identityOf(path);
    if (!user.exists) return;
    for (std::size_t i = 1; i < slots.size(); ++i) {
        if (slots[i] == nullptr || slots[i]->filePath.empty() || slots[i]->filePath == path) continue;
        if (user.sameFile(identityOf(slots[i]->filePath))) throwShared(path, slots[i]->filePath);
    }
}

void refuseSharedUserFile(const LatinNlpSessionState& state, const std::filesystem::path& user,
                          const std::vector<std::filesystem::path>& bases) {
    if (user.empty()) return;
    const FileIdentity identity = identityOf(user);
    if (!identity.exists) return;
    // A base listed under the user dictionary's own path is skipped as loaded already.
    for (const std::filesystem::path& base : bases) {
        if (base != user && identity.sameFile(identityOf(base))) throwShared(user, base);
    }
    refuseSharedFile(state, user, 0);
}

UserDictionaryReport describeSkippedLines(const std::filesystem::path& path, const SkippedLines& skipped,
                                          SessionFiles::Slot& slot, const char* when) {
    UserDictionaryReport report;
    report.file = path;
    if (skipped.empty()) return report;
    report.skippedLines = skipped.lines;
    report.skippedLineCount = skipped.count;
    std::string reason;
    report.keptAs = keepCopyAside(path, reason);

    std::string lines;
    constexpr std::size_t listed = 10;
    for (std::size_t i = 0; i < skipped.lines.size() && i < listed; ++i) {
        lines += fmt::format("; {}:{}: {}", path.native(), skipped.lines[i].line, skipped.lines[i].reason);
    }
    if (skipped.count > listed) lines += fmt::format("; and {} more", skipped.count - listed);
    const std::string count = skipped.count == 1 ? std::string("1 line") : fmt::format("{} lines", skipped.count);
    if (report.keptAs.empty()) {
        // A save would write the words read without the lines left out, which then would be
        // nowhere: this session does not save the user dictionary at all.
        slot.saveRefusal = fmt::format(
            "Cannot save the user dictionary '{}': {} of it could not be read and no copy of the file could be kept "
            "aside ({}), so a save would lose them",
            path.native(), count, reason);
        report.message = fmt::format(
            "The user dictionary '{}' was read while {} except {}, which were left out{}. The file could not be kept "
            "aside ({}), so the session does not save the user dictionary",
            path.native(), when, count, lines, reason);
    } else {
        report.message = fmt::format(
            "The user dictionary '{}' was read while {} except {}, which were left out{}. The file is kept as it was "
            "in '{}'; the next save writes what was read",
            path.native(), when, count, lines, report.keptAs.native());
    }
    return report;
}

}  // namespace detail

}  // namespace zyn::nlp
