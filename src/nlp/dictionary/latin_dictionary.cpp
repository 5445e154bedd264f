// Reading the Latin dictionary's content sections: one pass over the lines, one trie insertion
// per line, the word ids of the file mapped to the words read so far.
#include <algorithm>
#include <cstdint>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "nlp/core/child_index.hpp"
#include "nlp/core/mapped_allocator.hpp"
#include "nlp/core/ngrams.hpp"
#include "nlp/core/score_bounds.hpp"
#include "nlp/dictionary/latin_dictionary.hpp"
#include "nlp/dictionary/latin_sections.hpp"
#include "nlp/dictionary/score_arithmetic.hpp"
#include "nlp/dictionary/text_fields.hpp"

namespace zyn::nlp {

namespace {

// `unknown`: the lines after a section header that a lenient load left out.
enum class Section { none, words, ngrams, shortcuts, unknown };

const std::string noLocale;

// The fields of a data line that the sections use; later fields are ignored, so a line of a
// million tabs costs one scan and no field list.
struct DataLine {
    std::string_view first;
    std::string_view second;
    std::string_view third;
    bool hasThird = false;
    // Everything after the third field's tab (the usage fields of a words line); empty
    // without one.
    std::string_view rest;
};

bool splitDataLine(const std::string& line, DataLine& fields) {
    const std::size_t firstTab = line.find('\t');
    if (firstTab == std::string::npos) return false;
    const std::string_view text(line);
    fields.first = text.substr(0, firstTab);
    fields.rest = {};
    const std::size_t secondTab = line.find('\t', firstTab + 1);
    if (secondTab == std::string::npos) {
        fields.second = text.substr(firstTab + 1);
        fields.hasThird = false;
        return true;
    }
    fields.second = text.substr(firstTab + 1, secondTab - firstTab - 1);
    const std::size_t thirdTab = line.find('\t', secondTab + 1);
    fields.third = thirdTab == std::string::npos ? text.substr(secondTab + 1)
                                                 : text.substr(secondTab + 1, thirdTab - secondTab - 1);
    if (thirdTab != std::string::npos) fields.rest = text.substr(thirdTab + 1);
    fields.hasThird = true;
    return true;
}

// A count of a usage field: decimal digits only, within 32 bits.
bool parseCount(std::string_view text, uint32_t& value) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t result = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + static_cast<uint64_t>(c - '0');
    }
    if (result > UINT32_MAX) return false;
    value = static_cast<uint32_t>(result);
    return true;
}

// The usage fields of a words line after its flags: the day of the last commit (YYYY-MM-DD),
// the commits and the days with a commit, tab-separated; the letter "c" among the flags marks
// a word the user chose explicitly. Readers that do not know them ignore the fields after the
// flags and the letters other than "p" and "h", so such a line loads everywhere. Fields that
// do not read as usage (another program's, or damaged ones) are ignored here too: the line
// loads as it always has, without usage.
std::optional<WordUsage> usageOf(const DataLine& fields) {
    if (fields.rest.empty()) return std::nullopt;
    std::string_view parts[3];
    std::string_view rest = fields.rest;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t tab = rest.find('\t');
        parts[i] = rest.substr(0, tab);
        if (tab == std::string_view::npos) {
            if (i != 2) return std::nullopt;
            rest = {};
        } else {
            rest = rest.substr(tab + 1);
        }
    }
    WordUsage usage;
    const std::optional<int32_t> day = usage_days::parse(parts[0]);
    if (!day || !parseCount(parts[1], usage.uses) || !parseCount(parts[2], usage.days)) return std::nullopt;
    usage.lastDay = *day;
    usage.chosen = fields.third.find('c') != std::string_view::npos;
    return usage;
}

// The words of the words lines read so far, by word id (from 1): the node each line reached
// and its clusters, kept back to back in one buffer so that an n-gram line gets its words
// without walking the trie.
class WordTable {
  public:
    void add(TrieNode<>* node, const UniString& clusters) {
        entries_.push_back({node, bytes_.size(), lengths_.size()});
        for (const std::string& cluster : clusters) {
            bytes_.insert(bytes_.end(), cluster.begin(), cluster.end());
            lengths_.push_back(cluster.size());
        }
    }

    // A words line that a lenient load left out: it takes its id all the same, so that the ids
    // of the lines after it keep naming their words, but names no word.
    void addSkipped() { entries_.push_back({nullptr, bytes_.size(), lengths_.size()}); }

    // Null for an id that no line has assigned (and for a line left out).
    TrieNode<>* node(int wordId) const {
        if (wordId < 1 || static_cast<std::size_t>(wordId) > entries_.size()) return nullptr;
        return entries_[static_cast<std::size_t>(wordId) - 1].node;
    }

    // Whether the id is that of a words line that was left out.
    bool isSkipped(int wordId) const {
        return wordId >= 1 && static_cast<std::size_t>(wordId) <= entries_.size() &&
               entries_[static_cast<std::size_t>(wordId) - 1].node == nullptr;
    }

    // The clusters of an assigned id into `word` (its strings reused); empty for any other.
    void clustersOf(int wordId, UniString& word) const {
        if (wordId < 1 || static_cast<std::size_t>(wordId) > entries_.size()) {
            word.clear();
            return;
        }
        const auto index = static_cast<std::size_t>(wordId) - 1;
        const Entry& entry = entries_[index];
        const std::size_t endCluster = index + 1 < entries_.size() ? entries_[index + 1].firstCluster : lengths_.size();
        word.resize(endCluster - entry.firstCluster);
        std::size_t offset = entry.firstByte;
        for (std::size_t i = entry.firstCluster; i < endCluster; ++i) {
            word[i - entry.firstCluster].assign(bytes_.data() + offset, lengths_[i]);
            offset += lengths_[i];
        }
    }

  private:
    struct Entry {
        TrieNode<>* node;
        std::size_t firstByte;
        std::size_t firstCluster;
    };
    std::vector<Entry, detail::MappedAllocator<Entry>> entries_;
    std::vector<char, detail::MappedAllocator<char>> bytes_;
    std::vector<std::size_t, detail::MappedAllocator<std::size_t>> lengths_;
};

// The one-byte word that the id 0 or -c names: the byte of the low 8 bits of c (0 for the id 0).
// The writer writes a one-byte word of code 0 as the id 0, so the id 0 reads back as that word
// (an id no line assigns would otherwise stand for the empty word).
std::string controlWord(int wordId) {
    const auto code = static_cast<unsigned char>(-static_cast<int64_t>(wordId) & 0xFF);
    return std::string(1, static_cast<char>(code));
}

// The message of a line that a lenient load leaves out, for the errors a line can cause.
std::string reasonOf(const std::exception& error) {
    if (dynamic_cast<const std::invalid_argument*>(&error) != nullptr) return "a score or word id is not a number";
    if (dynamic_cast<const std::out_of_range*>(&error) != nullptr) return "a score or word id is out of range";
    return error.what();
}

// The nodes of the last word laid from the root. Consecutive lines of a file written in trie
// order share long prefixes (the, then, there), and the shared part is not searched again:
// following the same clusters from the root would reach the same nodes.
class PathCache {
  public:
    TrieNode<>* follow(TrieNode<>* top, const UniString& word, detail::ChildIndex& index) {
        std::size_t common = 0;
        const std::size_t limit = std::min(word.size(), clusters_.size());
        while (common < limit && word[common] == clusters_[common]) ++common;
        TrieNode<>* node = common == 0 ? top : nodes_[common - 1];
        nodes_.resize(word.size());
        clusters_.resize(word.size());
        for (std::size_t i = common; i < word.size(); ++i) {
            node = index.findOrCreate(node, word[i]);
            nodes_[i] = node;
            clusters_[i] = word[i];
        }
        return node;
    }

  private:
    UniString clusters_;
    std::vector<TrieNode<>*> nodes_;
};

// The n-grams of the preceding lines that are prefixes of one another, such as (a, b) then
// (a, b, c) in a file written in trie order, with the nodes they end at. A line continuing one
// of them is laid from that node: inserting (empty, c, d) below the node of (a, b) is inserting
// (a, b, c, d) below the root. Only valid while ids keep their words, so it is cleared when a
// words line assigns a new id (an id unassigned before stood for the empty word).
class NgramChain {
  public:
    // The longest remembered n-gram whose ids begin `ids`: its length and node (0 and null for
    // none). Forgets the remembered n-grams that do not begin `ids`.
    std::pair<std::size_t, TrieNode<>*> longestPrefix(const std::vector<int>& ids) {
        std::size_t common = 0;
        const std::size_t limit = std::min(ids.size(), ids_.size());
        while (common < limit && ids[common] == ids_[common]) ++common;
        while (!links_.empty() && links_.back().length > common) links_.pop_back();
        if (links_.empty()) return {0, nullptr};
        return {links_.back().length, links_.back().node};
    }

    // Remembers `ids`, which begins with every n-gram still remembered, ending at `node`.
    void push(const std::vector<int>& ids, TrieNode<>* node) {
        ids_ = ids;
        if (!links_.empty() && links_.back().length == ids.size()) links_.pop_back();
        links_.push_back({ids.size(), node});
    }

    void clear() {
        ids_.clear();
        links_.clear();
    }

  private:
    struct Link {
        std::size_t length;
        TrieNode<>* node;
    };
    std::vector<int> ids_;
    std::vector<Link> links_;
};

// The frequency tables of the records a load creates, kept line by line. Used where the walk
// of recalculateAllFrequencyScores would find exactly these records (see deserializeContent),
// with the scores the lines left (a repeated line replaces its score, it adds no entry), each
// lowered to 0 when negative, as the walk lowers them.
class LoadTally {
  public:
    // A record's score was set to *score (a new record when `fresh`, else one whose score was
    // `previous`). The tables count a negative score as 0, which the walk would also store;
    // such scores are lowered once the load has succeeded (lowerNegativeScores), so that a
    // failed load leaves the scores its lines gave, as it did with the walk.
    void note(EntryType type, bool fresh, int64_t previous, int64_t* score) {
        Entry& tallied = entryOf(type);
        if (fresh) {
            tallied.count += 1;
        } else {
            tallied.sum = detail::wrappingSub(tallied.sum, std::max<int64_t>(0, previous));
        }
        tallied.sum = detail::wrappingAdd(tallied.sum, std::max<int64_t>(0, *score));
        if (*score < 0) negatives_.push_back(score);
    }

    // Sets the negative scores noted to 0 (a score noted negative may have been replaced since).
    void lowerNegativeScores() const {
        for (int64_t* score : negatives_) *score = std::max<int64_t>(0, *score);
    }

    // Whether the load made no record.
    bool empty() const {
        return words_.count == 0 && shortcuts_.count == 0 &&
               std::all_of(ngrams_.begin(), ngrams_.end(), [](const Entry& entry) { return entry.count == 0; });
    }

    void adopt(std::map<EntryType, int64_t>& sums, std::map<EntryType, int64_t>& counts) const {
        sums.clear();
        counts.clear();
        const auto put = [&](EntryType type, const Entry& entry) {
            if (entry.count == 0) return;
            sums[type] = entry.sum;
            counts[type] = entry.count;
        };
        put(EntryType::shortcut(), shortcuts_);
        put(EntryType::word(), words_);
        for (std::size_t level = 2; level < ngrams_.size(); ++level) {
            put(EntryType::ngram(static_cast<int32_t>(level)), ngrams_[level]);
        }
    }

  private:
    struct Entry {
        int64_t sum = 0;
        int64_t count = 0;
    };

    Entry& entryOf(EntryType type) {
        if (type == EntryType::word()) return words_;
        if (type == EntryType::shortcut()) return shortcuts_;
        const auto level = static_cast<std::size_t>(type.value);
        if (ngrams_.size() <= level) ngrams_.resize(level + 1);
        return ngrams_[level];
    }

    Entry words_;
    Entry shortcuts_;
    std::vector<Entry> ngrams_;  // by number of words
    std::vector<int64_t*> negatives_;
};

}  // namespace

LatinDictionary::LatinDictionary(signed char id, std::shared_ptr<TrieNode<>> root) : id(id), root(std::move(root)) {}

LatinDictionary::LatinDictionary(signed char id) : id(id), root(std::make_shared<TrieNode<>>()) {}

LatinDictionary::~LatinDictionary() = default;

void LatinDictionary::deserializeContent(std::istream& stream) {
    // Every score read raises its bounds (the recalculation at the end keeps them trusted).
    const LibraryScoreWrites libraryWrites;
    Section section = Section::none;
    WordTable words;
    PathCache paths;
    detail::ChildIndex children;
    NgramChain chain;
    // Buffers reused for every line, so that a line costs no allocation of its own beyond the
    // trie's new nodes and properties.
    std::string line;
    std::string text;
    std::string number;
    UniString clusters;
    std::vector<UniString> ngram;
    std::vector<int> ngramIds;
    DataLine fields;
    TrieNode<>* const top = root.get();
    LoadTally tally;
    // The walk at the end reports the records of this id that lie above a separator or below
    // the separator of a node reported: none in an empty trie, and none either while the
    // trie's trusted bounds say that no record of the id's slot lies above its separators.
    const bool trieWasEmpty = top->children.empty();
    const bool tallying =
        (trieWasEmpty || (scoreBoundsTrusted(top) && top->scoreBounds[scoreBoundSlot(id)] == 0)) &&
        std::all_of(pendingReductions.begin(), pendingReductions.end(), [](const auto& entry) { return entry.second == 0; });

    std::string expansion;
    std::string decoded;
    // Lines whose records lie where the walk of recalculateAllFrequencyScores does not count
    // them (an n-gram of one word, an empty word, a word through the separator key): the
    // tables then come from that walk, not from the tally.
    bool uncounted = false;
    // A lenient load records and leaves out the lines that fail; a strict one throws.
    SkippedLines* const skipped = lenientLoad_ != nullptr ? lenientLoad_->skipped : nullptr;
    std::size_t lineNumber = lenientLoad_ != nullptr ? lenientLoad_->firstLine - 1 : 0;
    std::size_t unknownSectionLine = 0;
    // Set while a words data line has not taken its id yet.
    bool wordLinePending = false;

    const auto processLine = [&]() {
        wordLinePending = false;
        // A comment, unless it is an escaped line of a section with text fields.
        bool escaped = false;
        if (line.front() == '#') {
            if (section != Section::words && section != Section::shortcuts) return;
            if (!line.starts_with(detail::escapedLineMarker)) return;
            escaped = true;
        }
        if (!escaped && line.front() == '[') {
            if (line == detail::shortcutsSection) {
                section = Section::shortcuts;
            } else if (line == detail::ngramsSection) {
                section = Section::ngrams;
            } else if (line == detail::wordsSection) {
                section = Section::words;
            } else {
                // Leniently, the lines under it are left out too: read as another section's
                // lines they could mean anything.
                section = Section::unknown;
                unknownSectionLine = lineNumber;
                throw std::runtime_error("Encountered invalid section name!");
            }
            return;
        }
        if (section == Section::unknown) {
            throw std::runtime_error(fmt::format("a line of the unknown section of line {}", unknownSectionLine));
        }
        if (escaped) {
            // "#\" and the fields; a line that does not decode is the comment it looks like.
            line.erase(0, detail::escapedLineMarker.size());
            if (!splitDataLine(line, fields) || !detail::unescape(fields.first, text) || text.empty()) return;
            if (section == Section::shortcuts) {
                if (!detail::unescape(fields.second, decoded)) return;
                expansion = decoded;
            }
        }
        // Every data line of a words section takes the next word id, also one that fails: the
        // ids of the lines after it go on naming their words.
        wordLinePending = section == Section::words && (!escaped || !detail::holdsTrieSeparator(text));
        if (!escaped) {
            if (!splitDataLine(line, fields)) throw std::runtime_error("Invalid line!");
            if (section == Section::words || section == Section::shortcuts) text.assign(fields.first);
            if (section == Section::shortcuts) expansion.assign(fields.second);
        }
        // A text through the separator key lies on an n-gram path, where no search or save
        // finds it. A plain line loads there all the same, as such a file has always loaded; an
        // escaped one is the comment that a reader without escapes takes it for.
        if ((section == Section::words || section == Section::shortcuts) && detail::holdsTrieSeparator(text)) {
            if (escaped) return;
            uncounted = true;
        }

        // Every number of a line is converted before the trie is touched, so a line that
        // fails changes nothing and a failed load holds exactly the lines before it.
        switch (section) {
            case Section::words: {
                number.assign(fields.second);
                const int64_t score = std::stoll(number);
                str::toUniString(text, clusters, noLocale);
                TrieNode<>* node = paths.follow(top, clusters, children);
                EntryProperties& record = node->properties[id];
                const bool fresh = !record.word;
                WordEntryProperties* word = record.wordPropertiesOrCreate();
                const int64_t previous = word->absoluteScore;
                word->absoluteScore = score;
                if (tallying) tally.note(EntryType::word(), fresh, previous, &word->absoluteScore);
                raiseScoreBound(node, id, score);
                if (fields.hasThird) {
                    for (char flag : fields.third) {
                        if (flag == 'p') word->isPossiblyOffensive = true;
                        if (flag == 'h') word->isHidden = true;
                    }
                    // A repeated word's line replaces its usage, as it replaces its score.
                    if (std::optional<WordUsage> usage = usageOf(fields)) wordUsage[text] = *usage;
                }
                words.add(node, clusters);
                wordLinePending = false;
                chain.clear();
                break;
            }
            case Section::ngrams: {
                ngramIds.clear();
                std::size_t piece = 0;
                while (true) {
                    const std::size_t comma = fields.first.find(',', piece);
                    number.assign(fields.first.substr(piece, comma == std::string_view::npos ? comma : comma - piece));
                    ngramIds.push_back(std::stoi(number));
                    if (comma == std::string_view::npos) break;
                    piece = comma + 1;
                }
                number.assign(fields.second);
                const int64_t score = std::stoll(number);
                for (const int wordId : ngramIds) {
                    if (words.isSkipped(wordId)) {
                        throw std::runtime_error(
                            fmt::format("the n-gram names word id {}, whose words line was left out", wordId));
                    }
                }
                // Every line loads: an id that no line has assigned stands for the empty word,
                // a negative id -c for the one-byte word of the low 8 bits of c, and a single id
                // puts n-gram properties on the word's own node. What the writer cannot write
                // again (n-grams of one word, of an empty word or of control words only) is
                // simply not written.
                if (ngramIds.size() < 2) uncounted = true;
                for (const int wordId : ngramIds) {
                    if (wordId >= 1 ? words.node(wordId) == nullptr : controlWord(wordId) == ngramSeparator) {
                        uncounted = true;
                    }
                }
                // The n-gram is laid from the node of its longest beginning that is known
                // already: an n-gram of the lines just before, or else its first word (whose
                // node the words line reached, or one step from the root for a control word).
                // Inserting (empty, wk+1, ..., wn) below the node of (w1, ..., wk) is
                // inserting (w1, ..., wn) below the root, without the walk.
                auto [known, start] = chain.longestPrefix(ngramIds);
                if (start == nullptr) {
                    known = 1;
                    start = top;
                    const int firstId = ngramIds.front();
                    if (firstId <= 0) {
                        start = children.findOrCreate(top, controlWord(firstId));
                    } else if (TrieNode<>* firstNode = words.node(firstId)) {
                        start = firstNode;
                    }
                }
                ngram.resize(ngramIds.size() - known + 1);
                ngram[0].clear();
                for (std::size_t i = known; i < ngramIds.size(); ++i) {
                    UniString& word = ngram[i - known + 1];
                    const int wordId = ngramIds[i];
                    if (wordId <= 0) {
                        word.resize(1);
                        word[0] = controlWord(wordId);
                    } else {
                        words.clustersOf(wordId, word);
                    }
                }
                bool fresh = false;
                TrieNode<>* node = algorithms::ngrams::insertNgram(start, id, ngram, children, fresh);
                NgramEntryProperties* entry = node->properties[id].ngramPropertiesOrCreate();
                const int64_t previous = entry->absoluteScore;
                entry->absoluteScore = score;
                if (tallying && ngramIds.size() >= 2) {
                    tally.note(EntryType::ngram(static_cast<int32_t>(ngramIds.size())), fresh, previous,
                               &entry->absoluteScore);
                }
                raiseScoreBound(node, id, score);
                chain.push(ngramIds, node);
                break;
            }
            case Section::shortcuts: {
                str::toUniString(text, clusters, noLocale);
                TrieNode<>* node = paths.follow(top, clusters, children);
                EntryProperties& record = node->properties[id];
                const bool fresh = !record.shortcut;
                ShortcutEntryProperties* shortcut = record.shortcutPropertiesOrCreate();
                const int64_t previous = shortcut->absoluteScore;
                shortcut->absoluteScore = 1;
                if (tallying) tally.note(EntryType::shortcut(), fresh, previous, &shortcut->absoluteScore);
                shortcut->expansion = expansion;
                raiseScoreBound(node, id, 0);  // a shortcut counts as present
                break;
            }
            case Section::none:
            case Section::unknown:
                break;
        }
    };

    while (std::getline(stream, line)) {
        ++lineNumber;
        str::trim(line);
        if (line.empty()) continue;
        if (skipped == nullptr) {
            processLine();
            continue;
        }
        const auto leaveOut = [&](const std::exception& error) {
            skipped->add(lineNumber, reasonOf(error));
            if (wordLinePending) {
                words.addSkipped();
                wordLinePending = false;
                chain.clear();
            }
        };
        try {
            processLine();
        } catch (const std::invalid_argument& error) {
            leaveOut(error);
        } catch (const std::out_of_range& error) {
            leaveOut(error);
        } catch (const std::runtime_error& error) {
            leaveOut(error);
        }
    }
    // In a trie that held entries, records of the id below separators may have become
    // reachable through the records this load made: only a load that made none (an empty
    // file, as a new user dictionary is) is sure to leave the walk nothing to find.
    if (!tallying || uncounted || (!trieWasEmpty && !tally.empty())) {
        recalculateAllFrequencyScores();
        return;
    }
    // What recalculateAllFrequencyScores would leave, without its walk over the whole trie.
    tally.lowerNegativeScores();
    tally.adopt(scoreSums, entryCounts);
    pendingReductions.clear();
    ensureScoreBoundsTrusted(top);
}

}  // namespace zyn::nlp
