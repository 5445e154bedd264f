// Small dictionaries in one shared trie, loaded from text, and a way to run searches and
// predictions on them and read back what the collector kept.
#pragma once

#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <zynkey/zynkey.hpp>

namespace zyn::nlp::testing {

using Results = TransientSuggestionResults<TrieNode<>>;

inline UniString clusters(const std::string& text) {
    UniString word;
    str::toUniString(text, word, "");
    return word;
}

// A LatinDictionary of the given id over `root`, loaded from dictionary file content.
inline std::unique_ptr<LatinDictionary> loadDictionary(signed char id, const std::shared_ptr<TrieNode<>>& root,
                                                       const std::string& content) {
    auto dictionary = std::make_unique<LatinDictionary>(id, root);
    std::istringstream stream(content);
    dictionary->deserialize(stream);
    return dictionary;
}

// maxCostSum 2, every insertion, deletion and substitution 1, equal 0, equal ignoring case
// 0.25, neighbours 0.5, transposition 0.5; proximity disabled.
inline LookupWeights unitWeights() {
    LookupWeights w;
    w.maxCostSum = 2;
    w.costIsEqual = 0;
    w.costIsEqualIgnoringCase = 0.25;
    w.costInsert = 1;
    w.costInsertStartOfStr = 1;
    w.costDelete = 1;
    w.costDeleteStartOfStr = 1;
    w.costSubstitute = 1;
    w.costSubstituteInProximity = 0.5;
    w.costSubstituteStartOfStr = 1;
    w.costTranspose = 0.5;
    return w;
}

// The confidence of a candidate with this frequency, cost and divisor.
inline double confidenceOf(double frequency, double cost, double divisor) {
    return (frequency * 0.1 + (1.0 - cost / divisor)) / 1.1;
}

// What the collector kept, by text.
inline std::map<std::string, double> kept(const Results& results) {
    std::map<std::string, double> out;
    for (const auto& c : results.candidates) out[c->text] = c->confidence;
    return out;
}

// Words of `minLength` to `maxLength` letters drawn from `alphabet`.
class RandomWords {
  public:
    RandomWords(std::mt19937& random, std::string alphabet) : random_(random), alphabet_(std::move(alphabet)) {}

    std::string operator()(std::size_t minLength, std::size_t maxLength) {
        std::uniform_int_distribution<std::size_t> length(minLength, maxLength);
        std::uniform_int_distribution<std::size_t> letter(0, alphabet_.size() - 1);
        std::string word;
        for (std::size_t i = length(random_); i > 0; --i) word += alphabet_[letter(random_)];
        return word;
    }

  private:
    std::mt19937& random_;
    std::string alphabet_;
};

// The shared trie with its dictionaries and the parameters of one search over all of them.
struct SearchFixture {
    std::shared_ptr<TrieNode<>> root = std::make_shared<TrieNode<>>();
    std::vector<std::unique_ptr<LatinDictionary>> dictionaries;
    LookupWeights weights = unitWeights();
    KeyProximityChecker checker;
    Results results;
    std::size_t visited = 0;

    LatinDictionary* add(const std::string& content) {
        dictionaries.push_back(loadDictionary(static_cast<signed char>(dictionaries.size()), root, content));
        return dictionaries.back().get();
    }

    RecursiveFuzzySearchParams params(LatinFuzzySearchType type, SuggestionRequestFlags flags = 255) {
        RecursiveFuzzySearchParams p;
        p.flags = flags;
        p.searchType = type;
        for (const auto& d : dictionaries) p.dictionaries.push_back(d.get());
        p.root = root.get();
        p.weights = &weights;
        p.proximityChecker = &checker;
        p.results = &results;
        p.visitedNodes = &visited;
        return p;
    }

    // One word search from the root for `typed`.
    std::map<std::string, double> searchWords(const std::string& typed, LatinFuzzySearchType type,
                                              SuggestionRequestFlags flags = 255) {
        const RecursiveFuzzySearchParams p = params(type, flags);
        RecursiveFuzzySearchState state(p, EntryType::word(), clusters(typed));
        fuzzySearchRecursive<WordEntryProperties>(p.root, p, state, 0);
        return kept(results);
    }
};

}  // namespace zyn::nlp::testing
