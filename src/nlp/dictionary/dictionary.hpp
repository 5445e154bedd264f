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

    // Writes the dictionary to filePath crash-safely. Throws std::runtime_error naming the file
    // on any failure ("Cannot open file '<path>'" when it cannot be created); the previous file
    // is then untouched and no temporary file is left behind.
    void persistToDisk();

    // Reads header and content from any stream. A UTF-8 byte-order mark before the first line
    // is skipped. Throws std::runtime_error "Not a dictionary: ..." for text without any
    // section line (a header alone, blank lines and comments are an empty dictionary).
    void deserialize(std::istream& stream);
    // Writes the canonical header and the content; throws std::runtime_error when the stream
    // fails.
    void serialize(std::ostream& stream);

    static bool isValidSchema(const std::string& schema);
    static bool isValidEncoding(const std::string& encoding);

  protected:
    ~Dictionary() = default;

    // deserialize, naming `path` (when not null) in the errors of its own.
    void deserializeFrom(std::istream& stream, const std::filesystem::path* path);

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
