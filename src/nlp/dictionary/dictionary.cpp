#include "nlp/dictionary/dictionary.hpp"

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

#include "nlp/dictionary/dictionary_image.hpp"
#include "nlp/dictionary/file_replacement.hpp"
#include "nlp/dictionary/latin_dictionary.hpp"
#include "str/str.hpp"

namespace zyn::nlp {

namespace {

constexpr std::string_view schemaKey = "#~schema:";
constexpr std::string_view encodingKey = "#~encoding:";
// The day from which a Latin dictionary's scores are weighted by time (LatinDictionary::
// decayOrigin). Readers that do not know it ignore the line, as any other header key.
constexpr std::string_view decayOriginKey = "#~decay-origin:";
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// A dictionary mapped from an image holds its entries in the image, which the library never
// writes: loading into it, saving it or writing it to a stream is refused before anything
// happens, naming the image (a save would otherwise write an empty dictionary over nothing,
// and a load would add entries that no search reads).
void refuseImage(const Dictionary& dictionary) {
    const auto* latin = dynamic_cast<const LatinDictionary*>(&dictionary);
    if (latin == nullptr || latin->image == nullptr) return;
    const std::filesystem::path& path = latin->image->path().empty() ? latin->filePath : latin->image->path();
    throw std::runtime_error("Dictionary image '" + path.string() + "' is read-only");
}

}  // namespace

void Dictionary::loadFromDisk(const std::filesystem::path& path) {
    refuseImage(*this);
    // The whole file is read first, with every read checked: a read error part-way (failing
    // flash) is an error, not the end of the file, so a truncated read never passes for the
    // whole dictionary (and is never saved back over it).
    std::string content = detail::readWholeFile(path);
    filePath = path;
    detail::removeStaleTemporaryFiles(path);
    std::istringstream stream(std::move(content));
    deserializeFrom(stream, &path);
}

void Dictionary::persistToDisk() {
    refuseImage(*this);
    const auto write = [this](std::ostream& stream) { serialize(stream); };
    if (!detail::savesThroughLock(filePath)) {
        detail::replaceFileContent(filePath, write);
        return;
    }
    const detail::FileLock lock(filePath);
    detail::replaceFileContent(filePath, write);
}

void Dictionary::deserialize(std::istream& stream) {
    refuseImage(*this);
    deserializeFrom(stream, nullptr);
}

void Dictionary::deserializeLeniently(std::istream& stream, SkippedLines& skipped) {
    refuseImage(*this);
    LenientLoad lenient{&skipped, 1};
    lenientLoad_ = &lenient;
    try {
        deserializeFrom(stream, nullptr);
    } catch (...) {
        lenientLoad_ = nullptr;
        throw;
    }
    lenientLoad_ = nullptr;
}

void Dictionary::deserializeFrom(std::istream& stream, const std::filesystem::path* path) {
    schema = supportedSchema;
    encoding = supportedEncoding;

    std::string line;
    std::string sectionLine;  // as read, untrimmed
    bool reachedSection = false;
    std::vector<std::string> pieces;
    std::istream::pos_type lineStart = stream.tellg();
    bool firstLine = true;
    // Whether the lines before the first section hold anything but blank lines, comments and
    // header lines: a file of such lines without any section is not a dictionary.
    bool ignoredText = false;
    // A lenient load counts the lines, leaves out the header lines it cannot accept, and
    // remembers the lines of text that are left out should no section follow.
    std::size_t lineNumber = 0;
    std::vector<std::size_t> textLines;
    std::size_t textLineCount = 0;
    const auto refuse = [&](std::string message) {
        if (lenientLoad_ == nullptr) throw std::runtime_error(message);
        lenientLoad_->skipped->add(lineNumber, std::move(message));
    };
    while (std::getline(stream, line)) {
        ++lineNumber;
        // A UTF-8 byte-order mark before the first line is not part of it.
        if (firstLine && line.starts_with(byteOrderMark)) {
            line.erase(0, byteOrderMark.size());
            if (lineStart != std::istream::pos_type(-1)) lineStart += static_cast<std::streamoff>(byteOrderMark.size());
        }
        firstLine = false;
        sectionLine = line;
        str::trim(line);
        if (!line.empty()) {
            if (line.front() == '[') {
                reachedSection = true;
                break;
            }
            if (line.find(':') != std::string::npos) {
                // Only the first colon separates key and value: the schema URI has its own.
                str::split(line, ':', pieces, 1);
                std::string value = pieces[1];
                str::trim(value);
                if (line.starts_with(schemaKey)) {
                    if (isValidSchema(value)) {
                        schema = value;
                    } else {
                        refuse(fmt::format("Invalid or unsupported schema: '{}'", value));
                    }
                } else if (line.starts_with(encodingKey)) {
                    if (isValidEncoding(value)) {
                        encoding = value;
                    } else {
                        refuse(fmt::format("Invalid or unsupported encoding: '{}'", value));
                    }
                } else if (line.starts_with(decayOriginKey)) {
                    // A value that is no day is ignored like an unknown key: the scores then
                    // count as weighted from the day training first weighs a use.
                    auto* latin = dynamic_cast<LatinDictionary*>(this);
                    if (latin != nullptr) {
                        if (const std::optional<int32_t> day = usage_days::parse(value)) latin->decayOrigin = *day;
                    }
                } else if (line.front() != '#') {
                    ignoredText = true;
                    ++textLineCount;
                    if (lenientLoad_ != nullptr && textLines.size() < SkippedLines::maxKept) textLines.push_back(lineNumber);
                }
            } else if (line.front() != '#') {
                ignoredText = true;
                ++textLineCount;
                if (lenientLoad_ != nullptr && textLines.size() < SkippedLines::maxKept) textLines.push_back(lineNumber);
            }
        }
        lineStart = stream.tellg();
    }
    if (!reachedSection && ignoredText) {
        const std::string what = "it holds text but no section line ([words], [ngrams] or [shortcuts])";
        if (lenientLoad_ != nullptr) {
            for (const std::size_t number : textLines) {
                lenientLoad_->skipped->add(number, "text before any section line ([words], [ngrams] or [shortcuts])");
            }
            lenientLoad_->skipped->count += textLineCount - textLines.size();
        } else if (path != nullptr) {
            throw std::runtime_error(fmt::format("Not a dictionary file '{}': {}", path->string(), what));
        } else {
            throw std::runtime_error(fmt::format("Not a dictionary: {}", what));
        }
    }
    // The content reader counts on from the section line.
    LenientLoad contentLoad;
    if (lenientLoad_ != nullptr) {
        contentLoad = {lenientLoad_->skipped, reachedSection ? lineNumber : lineNumber + 1};
        lenientLoad_ = &contentLoad;
    }
    // Back to the start of the first section line. When the header ran to the end of the
    // stream, the stream has failed, this does nothing and the content reader sees no lines.
    // A stream that cannot seek (a pipe) reports no positions: the content reader then gets
    // the section line and the rest of the stream from memory, instead of silently nothing.
    if (reachedSection && lineStart == std::istream::pos_type(-1)) {
        std::string content = sectionLine;
        content += '\n';
        content.append(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        std::istringstream rest(std::move(content));
        deserializeContent(rest);
        return;
    }
    stream.seekg(lineStart);
    deserializeContent(stream);
}

void Dictionary::serialize(std::ostream& stream) {
    refuseImage(*this);
    stream << schemaKey << ' ' << schema << '\n' << encodingKey << ' ' << encoding << '\n';
    if (const auto* latin = dynamic_cast<const LatinDictionary*>(this); latin != nullptr && latin->decayOrigin) {
        stream << decayOriginKey << ' ' << usage_days::format(*latin->decayOrigin) << '\n';
    }
    serializeContent(stream);
    stream.flush();
    if (!stream) throw std::runtime_error("Cannot write the dictionary: the output stream failed");
}

bool Dictionary::isValidSchema(const std::string& value) { return value == supportedSchema; }

bool Dictionary::isValidEncoding(const std::string& value) { return value == supportedEncoding; }

namespace dictionary_serialization_helpers {

std::string encodeList(const std::vector<std::string>& list) {
    std::string result = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i != 0) result += ',';
        result += encodeString(list[i]);
    }
    result += ']';
    return result;
}

}  // namespace dictionary_serialization_helpers

}  // namespace zyn::nlp
