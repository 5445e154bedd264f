// The frame of every dictionary file: an optional header of "#~key: value" lines naming the
// schema and the encoding, then content sections whose grammar belongs to the concrete class.
//
// Saving is crash-safe: persistToDisk writes a temporary file beside the target, syncs it and
// renames it over the target, so an interrupted or failed save leaves the previous file as it
// was (see docs/dictionary-format.md).
//
// Thread safety: none of its own; loading and saving must not overlap any other use of the
// dictionary or of the trie it shares.
#pragma once

#include <filesystem>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace zyn::nlp {

// A line that a lenient load left out: its number in the file (the first line is 1) and why.
struct SkippedLine {
    std::size_t line = 0;
    std::string reason;
};

// The lines a lenient load left out. Only the first maxKept are kept with their reasons (a file
// of garbage has a line each); `count` counts them all.
struct SkippedLines {
    static constexpr std::size_t maxKept = 1000;
    std::vector<SkippedLine> lines;
    std::size_t count = 0;

    void add(std::size_t line, std::string reason) {
        if (lines.size() < maxKept) lines.push_back({line, std::move(reason)});
        ++count;
    }
    bool empty() const { return count == 0; }
};

class Dictionary {
  public:
    // The one schema accepted in a file's "#~schema:" header line, compared byte for byte.
    static constexpr const char* supportedSchema = "https://schemas.zynkey.org/nlp/v0~draft1/zyndic.txt";
    static constexpr const char* supportedEncoding = "utf-8";

    // The file this dictionary was loaded from and is saved to; set by loadFromDisk once the
    // file has been opened, even when reading it fails afterwards.
    std::filesystem::path filePath;
    std::string schema = supportedSchema;
    std::string encoding = supportedEncoding;

    Dictionary() = default;
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;

    // Opens, reads and closes the file; adds its content to what the dictionary holds.
    // Throws std::runtime_error "Cannot open file '<path>'" when it cannot be opened (a folder
    // cannot), "Cannot read file '<path>': <reason>" on a read error anywhere in the file, and
    // the header and content errors of deserialize. Removes the temporary files that saves of
    // this file killed part-way left behind.
    void loadFromDisk(const std::filesystem::path& path);

    // Writes the dictionary to filePath crash-safely, holding the file's save lock
    // (detail::FileLock, "<file>.lock") while it writes, so that it never lands between the
    // read and the write of a merging save of another process. Throws std::runtime_error naming
    // the file on any failure ("Cannot open file '<path>'" when it cannot be created); the
    // previous file is then untouched and no temporary file is left behind.
    void persistToDisk();

    // Reads header and content from any stream. A UTF-8 byte-order mark before the first line
    // is skipped. Throws std::runtime_error "Not a dictionary: ..." for text without any
    // section line (a header alone, blank lines and comments are an empty dictionary).
    void deserialize(std::istream& stream);
    // The same, except that a line that cannot be read (a header line naming another schema
    // or encoding, an unknown section header and the data lines under it, a line without a
    // tab, a score or id that is not a number, an n-gram through a words line left out) is left
    // out and recorded in `skipped`, and the other lines are read as usual: it does not throw
    // for the content of the stream. Text without any section line loads nothing and records
    // its lines. Line numbers count from the first line of the stream.
    void deserializeLeniently(std::istream& stream, SkippedLines& skipped);
    // Writes the canonical header and the content; throws std::runtime_error when the stream
    // fails.
    void serialize(std::ostream& stream);

    static bool isValidSchema(const std::string& schema);
    static bool isValidEncoding(const std::string& encoding);

  protected:
    ~Dictionary() = default;

    // deserialize, naming `path` (when not null) in the errors of its own.
    void deserializeFrom(std::istream& stream, const std::filesystem::path* path);

    // Set while a lenient load runs: where deserializeContent records the lines it leaves
    // out, and the number in the file of the first line it is given. Null for a strict load.
    struct LenientLoad {
        SkippedLines* skipped = nullptr;
        std::size_t firstLine = 1;
    };
    const LenientLoad* lenientLoad_ = nullptr;

    virtual void deserializeContent(std::istream& stream) = 0;
    virtual void serializeContent(std::ostream& stream) = 0;
};

// Small text encoders of the exported interface (the dictionary format does not use them).
namespace dictionary_serialization_helpers {

// The text wrapped in double quotes; nothing inside is escaped.
template <class T>
std::string encodeString(const T& value);

// The one instance. Defined here rather than in the library: the export map names functions
// by pattern, and a function template's exported name begins with its return type, which the
// map's patterns do not cover.
template <>
inline std::string encodeString<std::string>(const std::string& value) {
    std::string result;
    result.reserve(value.size() + 2);
    result += '"';
    result += value;
    result += '"';
    return result;
}

// "[" + the encodeString forms joined by "," + "]".
std::string encodeList(const std::vector<std::string>& list);

}  // namespace dictionary_serialization_helpers

}  // namespace zyn::nlp
