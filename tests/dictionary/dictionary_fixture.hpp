// Helpers for dictionary tests: loading texts through in-memory streams, the text a dictionary
// saves, the canonical header, and scratch folders that remove themselves.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <zynkey/zynkey.hpp>

namespace zyn::nlp::testing {

using Node = TrieNode<>;

inline const std::string schemaLine = std::string("#~schema: ") + Dictionary::supportedSchema + "\n";
inline const std::string encodingLine = "#~encoding: utf-8\n";
inline const std::string header = schemaLine + encodingLine;

inline UniString clusters(const std::string& text) {
    UniString word;
    str::toUniString(text, word, "");
    return word;
}

inline std::vector<UniString> ngramOf(std::initializer_list<std::string> words) {
    std::vector<UniString> ngram;
    for (const std::string& word : words) ngram.push_back(clusters(word));
    return ngram;
}

// Reads `text` as a whole file (header and content) into `dictionary`.
inline void loadText(LatinDictionary& dictionary, const std::string& text) {
    std::istringstream stream(text);
    dictionary.deserialize(stream);
}

inline std::unique_ptr<LatinDictionary> loaded(const std::string& text, signed char id = 0) {
    auto dictionary = std::make_unique<LatinDictionary>(id);
    loadText(*dictionary, text);
    return dictionary;
}

inline std::string saved(LatinDictionary& dictionary) {
    std::ostringstream stream;
    dictionary.serialize(stream);
    return stream.str();
}

// The record of dictionary `id` at the node of `text`, or null.
inline EntryProperties* recordOf(const LatinDictionary& dictionary, const std::string& text) {
    UniString word = clusters(text);
    Node* node = dictionary.root->findOrNull(word);
    if (node == nullptr) return nullptr;
    auto found = node->properties.find(dictionary.id);
    return found == node->properties.end() ? nullptr : &found->second;
}

inline WordEntryProperties* wordOf(const LatinDictionary& dictionary, const std::string& text) {
    EntryProperties* record = recordOf(dictionary, text);
    return record == nullptr ? nullptr : record->word.get();
}

inline NgramEntryProperties* ngramOfDictionary(const LatinDictionary& dictionary, const std::vector<UniString>& ngram) {
    Node* node = algorithms::ngrams::findNgramOrNull(dictionary.root.get(), dictionary.id, ngram);
    if (node == nullptr) return nullptr;
    return node->properties.at(dictionary.id).ngram.get();
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
}

// A fresh folder below the system's temporary folder, removed with everything in it.
class ScratchFolder {
  public:
    // Below `parent`, by default the system's temporary folder.
    explicit ScratchFolder(const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
        std::random_device random;
        path_ = parent / ("zyn-dictionary-test-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Names of the entries of the folder, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace zyn::nlp::testing
