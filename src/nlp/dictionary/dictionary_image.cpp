// Opening a dictionary image: mapping the file, the checks of its header, section table,
// checksum and small sections, and the accessors that are not inline.
#include "nlp/dictionary/dictionary_image.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "nlp/dictionary/image_layout.hpp"

namespace zyn::nlp {

namespace fs = std::filesystem;
namespace layout = image::layout;

namespace image {

std::string_view sectionName(uint32_t kind) {
    switch (kind) {
        case layout::nodes: return "nodes";
        case layout::keys: return "keys";
        case layout::tables: return "tables";
        case layout::contexts: return "contexts";
        case layout::shortcuts: return "shortcuts";
        case layout::largeNodeScores: return "large node scores";
        case layout::largeEntryScores: return "large entry scores";
        case layout::statistics: return "statistics";
        case layout::counts: return "counts";
        case layout::keyMasks: return "key masks";
        default: return "unknown";
    }
}

}  // namespace image

namespace {

[[noreturn]] void throwInvalid(const fs::path& path, std::string_view what) {
    if (path.empty()) throw std::runtime_error(fmt::format("Not a valid dictionary image: {}", what));
    throw std::runtime_error(fmt::format("Not a valid dictionary image '{}': {}", path.string(), what));
}

// The bytes of one section, bounds already checked against the file.
struct SectionBytes {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

// Whether a section of `size` bytes is a whole number of `recordSize` records.
bool wholeRecords(std::size_t size, std::size_t recordSize) { return size % recordSize == 0; }

// (first, second) pairs of a sorted table of the image, searched by their first member.
template <class Pair, class Key>
const Pair* findSorted(const std::vector<Pair>& table, Key key) {
    auto found = std::lower_bound(table.begin(), table.end(), key,
                                  [](const Pair& entry, Key wanted) { return entry.first < wanted; });
    return (found != table.end() && found->first == key) ? &*found : nullptr;
}

}  // namespace

DictionaryImage::~DictionaryImage() {
    if (mapped_ && data_ != nullptr) ::munmap(const_cast<unsigned char*>(data_), size_);
}

void DictionaryImage::parse(bool verifyChecksum) {
    const unsigned char* const d = data_;
    const std::size_t n = size_;
    const auto bad = [this](std::string_view what) { throwInvalid(path_, what); };

    // --- The fixed header fields ---
    const std::size_t magicSize = sizeof(image::magic);
    if (n < magicSize || std::memcmp(d, image::magic, magicSize) != 0) {
        if (n < magicSize && n > 0 && std::memcmp(d, image::magic, n) == 0) {
            bad(fmt::format("truncated: the file has {} bytes", n));
        }
        bad("the file does not begin with the image magic");
    }
    if (n < layout::fixedHeaderSize) {
        bad(fmt::format("truncated: the file has {} bytes, its header alone takes {}", n, layout::fixedHeaderSize));
    }
    const uint32_t byteOrder = layout::read32(d + layout::byteOrderOffset);
    if (byteOrder != image::byteOrderMark) {
        const uint32_t swapped = (byteOrder >> 24) | ((byteOrder >> 8) & 0xFF00u) | ((byteOrder << 8) & 0xFF0000u) |
                                 (byteOrder << 24);
        if (swapped == image::byteOrderMark) bad("it was written in the other byte order (big-endian)");
        bad(fmt::format("its byte-order mark is 0x{:08x}, not 0x{:08x}", byteOrder, image::byteOrderMark));
    }
    const uint32_t version = layout::read32(d + layout::versionOffset);
    if (version != image::formatVersion) {
        bad(fmt::format("format version {} is not supported (this library reads version {})", version,
                        image::formatVersion));
    }
    const uint64_t fileSize = layout::read64(d + layout::fileSizeOffset);
    if (fileSize > n) bad(fmt::format("truncated: the file has {} of its {} bytes", n, fileSize));
    if (fileSize < n) bad(fmt::format("the file has {} bytes, its header says {}", n, fileSize));
    // Everything else the checksum covers: a damaged file is reported as such, whatever field
    // the damage hit.
    checksum_ = layout::read64(d + layout::checksumOffset);
    if (verifyChecksum && layout::checksum(d + layout::checksumStart, n - layout::checksumStart) != checksum_) {
        bad("checksum mismatch: the file is damaged");
    }
    const uint32_t headerSize = layout::read32(d + layout::headerSizeOffset);
    const uint32_t sectionCount = layout::read32(d + layout::sectionCountOffset);
    if (sectionCount > layout::maxSections) bad(fmt::format("its section table has {} entries", sectionCount));
    const std::size_t tableEnd = layout::sectionTableOffset + std::size_t{sectionCount} * layout::sectionEntrySize;
    if (headerSize < tableEnd || headerSize % layout::sectionAlignment != 0 || headerSize > n) {
        bad(fmt::format("its header size {} does not fit {} section entries and the file", headerSize, sectionCount));
    }

    // --- The section table ---
    SectionBytes known[layout::keyMasks + 1];
    bool present[layout::keyMasks + 1] = {};
    sections_.clear();
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const unsigned char* entry = d + layout::sectionTableOffset + std::size_t{i} * layout::sectionEntrySize;
        image::SectionInfo info;
        info.kind = layout::read32(entry);
        info.offset = layout::read64(entry + 8);
        info.size = layout::read64(entry + 16);
        const std::string_view name = image::sectionName(info.kind);
        if (layout::read32(entry + 4) != 0) bad(fmt::format("section entry {} has reserved bits set", i));
        if (info.offset % layout::sectionAlignment != 0) {
            bad(fmt::format("the {} section starts at {}, not a multiple of {}", name, info.offset,
                            layout::sectionAlignment));
        }
        if (info.offset < headerSize) bad(fmt::format("the {} section overlaps the header", name));
        if (info.offset > n || info.size > n - info.offset) {
            bad(fmt::format("the {} section ({} bytes at {}) runs past the end of the file", name, info.size, info.offset));
        }
        sections_.push_back(info);
        if (info.kind < layout::firstKind || info.kind > layout::keyMasks) continue;  // skipped
        if (present[info.kind]) bad(fmt::format("the {} section is listed twice", name));
        present[info.kind] = true;
        known[info.kind] = {d + info.offset, static_cast<std::size_t>(info.size)};
    }
    std::vector<image::SectionInfo> byOffset = sections_;
    std::sort(byOffset.begin(), byOffset.end(),
              [](const image::SectionInfo& a, const image::SectionInfo& b) { return a.offset < b.offset; });
    for (std::size_t i = 1; i < byOffset.size(); ++i) {
        if (byOffset[i].offset - byOffset[i - 1].offset < byOffset[i - 1].size) {
            bad(fmt::format("the {} and {} sections overlap", image::sectionName(byOffset[i - 1].kind),
                            image::sectionName(byOffset[i].kind)));
        }
    }
    for (uint32_t kind = layout::firstKind; kind <= layout::lastKind; ++kind) {
        if (!present[kind]) bad(fmt::format("it has no {} section", image::sectionName(kind)));
    }

    // --- nodes ---
    const SectionBytes& nodes = known[layout::nodes];
    if (!wholeRecords(nodes.size, layout::nodeSize)) bad("the nodes section is not a whole number of nodes");
    const uint64_t nodeCount = nodes.size / layout::nodeSize;
    if (nodeCount == 0) bad("it has no root node");
    if (nodeCount > layout::maxNodes) bad("it has too many nodes");
    nodes_ = reinterpret_cast<const image::RawNode*>(nodes.data);
    nodeCount_ = static_cast<uint32_t>(nodeCount);

    // --- key masks (optional): one word per node ---
    keyMasks_ = nullptr;
    if (present[layout::keyMasks]) {
        if (known[layout::keyMasks].size != nodeCount * 4) bad("the key masks section does not hold one mask per node");
        keyMasks_ = reinterpret_cast<const uint32_t*>(known[layout::keyMasks].data);
    }

    // --- keys: sorted, unique, none empty, none the n-gram separator ---
    const SectionBytes& keys = known[layout::keys];
    if (keys.size < layout::keysHeaderSize) bad("the keys section is truncated");
    const uint32_t keyCount = layout::read32(keys.data);
    if (layout::read32(keys.data + 4) != 0) bad("the keys section has reserved bits set");
    if (keyCount > layout::maxKeys) bad(fmt::format("the keys section lists {} keys", keyCount));
    const std::size_t offsetsSize = (std::size_t{keyCount} + 1) * 4;
    if (keys.size - layout::keysHeaderSize < offsetsSize) bad("the keys section is truncated");
    const unsigned char* offsets = keys.data + layout::keysHeaderSize;
    const unsigned char* keyBytes = offsets + offsetsSize;
    const std::size_t keyBytesSize = keys.size - layout::keysHeaderSize - offsetsSize;
    if (layout::read32(offsets) != 0 || layout::read32(offsets + 4 * std::size_t{keyCount}) != keyBytesSize) {
        bad("the key offsets do not span the key bytes");
    }
    keys_.clear();
    keys_.reserve(keyCount);
    for (uint32_t i = 0; i < keyCount; ++i) {
        const uint32_t start = layout::read32(offsets + 4 * std::size_t{i});
        const uint32_t end = layout::read32(offsets + 4 * (std::size_t{i} + 1));
        if (end < start || end > keyBytesSize) bad(fmt::format("key {} lies outside the key bytes", i));
        std::string key(reinterpret_cast<const char*>(keyBytes) + start, end - start);
        if (key.empty()) bad(fmt::format("key {} is empty", i));
        if (key == ngramSeparator) bad(fmt::format("key {} is the n-gram separator", i));
        if (!keys_.empty() && !(keys_.back() < key)) bad(fmt::format("the keys are not sorted and unique at key {}", i));
        keys_.push_back(std::move(key));
    }

    // --- tables: only their extent; each table is checked where it is used ---
    const SectionBytes& tables = known[layout::tables];
    if (!wholeRecords(tables.size, 4)) bad("the tables section is not a whole number of 4-byte words");
    if (tables.size / 4 > layout::maxTableWords) bad("the tables section is too large");
    tables_ = reinterpret_cast<const uint32_t*>(tables.data);
    tableWords_ = tables.size / 4;

    // --- contexts: sorted by node, every node in range ---
    const SectionBytes& contexts = known[layout::contexts];
    if (!wholeRecords(contexts.size, layout::contextSize)) bad("the contexts section is not a whole number of pairs");
    contexts_ = reinterpret_cast<const uint32_t*>(contexts.data);
    contextCount_ = contexts.size / layout::contextSize;
    for (std::size_t i = 0; i < contextCount_; ++i) {
        const uint32_t node = contexts_[2 * i];
        if (node >= nodeCount_) bad(fmt::format("context {} names node {}, past the last node", i, node));
        if (i > 0 && contexts_[2 * i - 2] >= node) bad(fmt::format("the contexts are not sorted by node at {}", i));
    }

    // --- shortcuts: sorted by node, texts in range ---
    const SectionBytes& shortcuts = known[layout::shortcuts];
    if (shortcuts.size < layout::shortcutsHeaderSize) bad("the shortcuts section is truncated");
    const uint32_t shortcutCount = layout::read32(shortcuts.data);
    if (layout::read32(shortcuts.data + 4) != 0) bad("the shortcuts section has reserved bits set");
    const uint64_t recordsSize = uint64_t{shortcutCount} * layout::shortcutRecordSize;
    if (shortcuts.size - layout::shortcutsHeaderSize < recordsSize) bad("the shortcuts section is truncated");
    const unsigned char* records = shortcuts.data + layout::shortcutsHeaderSize;
    const unsigned char* texts = records + recordsSize;
    const uint64_t textsSize = shortcuts.size - layout::shortcutsHeaderSize - recordsSize;
    shortcuts_.clear();
    shortcuts_.reserve(shortcutCount);
    for (uint32_t i = 0; i < shortcutCount; ++i) {
        const unsigned char* record = records + std::size_t{i} * layout::shortcutRecordSize;
        const uint32_t node = layout::read32(record);
        const uint64_t start = layout::read32(record + 4);
        const uint64_t length = layout::read32(record + 8);
        if (node >= nodeCount_) bad(fmt::format("shortcut {} names node {}, past the last node", i, node));
        if (!shortcuts_.empty() && shortcuts_.back().first >= node) {
            bad(fmt::format("the shortcuts are not sorted by node at {}", i));
        }
        if (start > textsSize || length > textsSize - start) bad(fmt::format("the text of shortcut {} is out of range", i));
        shortcuts_.emplace_back(node, std::string(reinterpret_cast<const char*>(texts) + start, length));
    }

    // --- large scores ---
    const SectionBytes& largeNodes = known[layout::largeNodeScores];
    if (!wholeRecords(largeNodes.size, layout::largeScoreSize)) bad("the large node scores are not whole records");
    largeNodeScores_.clear();
    for (std::size_t at = 0; at < largeNodes.size; at += layout::largeScoreSize) {
        const uint32_t node = layout::read32(largeNodes.data + at);
        if (node >= nodeCount_) bad(fmt::format("a large node score names node {}, past the last node", node));
        if (layout::read32(largeNodes.data + at + 4) != 0) bad("a large node score has reserved bits set");
        if (!largeNodeScores_.empty() && largeNodeScores_.back().first >= node) {
            bad("the large node scores are not sorted by node");
        }
        largeNodeScores_.emplace_back(node, static_cast<int64_t>(layout::read64(largeNodes.data + at + 8)));
    }
    const SectionBytes& largeEntries = known[layout::largeEntryScores];
    if (!wholeRecords(largeEntries.size, layout::largeScoreSize)) bad("the large entry scores are not whole records");
    largeEntryScores_.clear();
    for (std::size_t at = 0; at < largeEntries.size; at += layout::largeScoreSize) {
        const uint64_t position = layout::read64(largeEntries.data + at);
        if (position >= tableWords_) bad("a large entry score lies past the tables");
        if (!largeEntryScores_.empty() && largeEntryScores_.back().first >= position) {
            bad("the large entry scores are not sorted by position");
        }
        largeEntryScores_.emplace_back(static_cast<std::size_t>(position),
                                       static_cast<int64_t>(layout::read64(largeEntries.data + at + 8)));
    }

    // --- statistics: (type, sum, count), sorted by type, types of words, shortcuts, n-grams ---
    const SectionBytes& statistics = known[layout::statistics];
    if (!wholeRecords(statistics.size, layout::statisticsRecordSize)) bad("the statistics are not whole records");
    scoreSums_.clear();
    entryCounts_.clear();
    int64_t previousType = INT64_MIN;
    for (std::size_t at = 0; at < statistics.size; at += layout::statisticsRecordSize) {
        const auto type = static_cast<int32_t>(layout::read32(statistics.data + at));
        const auto sum = static_cast<int64_t>(layout::read64(statistics.data + at + 8));
        const auto count = static_cast<int64_t>(layout::read64(statistics.data + at + 16));
        if (type == 0 || type < -1) bad(fmt::format("the statistics name the entry type {}", type));
        if (type <= previousType) bad("the statistics are not sorted by entry type");
        if (layout::read32(statistics.data + at + 4) != 0) bad("a statistics record has reserved bits set");
        if (count < 0) bad(fmt::format("the statistics give entry type {} a negative count", type));
        previousType = type;
        scoreSums_[EntryType(type)] = sum;
        entryCounts_[EntryType(type)] = count;
    }

    // --- counts ---
    const SectionBytes& counts = known[layout::counts];
    if (counts.size != layout::countsSize) bad("the counts section has the wrong size");
    wordCount_ = layout::read64(counts.data);
    shortcutCount_ = layout::read64(counts.data + 8);
    entryCount_ = layout::read64(counts.data + 16);
    if (wordCount_ > nodeCount_) bad("it counts more words than it has nodes");
    if (shortcutCount_ != shortcuts_.size()) bad("its shortcut count differs from its shortcuts");
    if (entryCount_ > tableWords_ / layout::entryWords) bad("it counts more n-gram entries than its tables hold");

    // --- where the control keys are (read while the checksum pass has the nodes at hand) ---
    // A continuation walk never enters a node whose key is a control key (the sentence start's
    // word, a control byte inside a word), so a table's share of a context's total leaves out
    // the entries below such nodes (tableShare). Where every such node is a child of the root,
    // their blocks are few and known; otherwise only the walk can tell.
    rootControlBlocks_.clear();
    controlKeysOnlyAtRoot_ = false;
    if (verifyChecksum) {
        const auto isControlId = [this](uint16_t id) { return id < keys_.size() && isControlKey(keys_[id]); };
        // Control keys (one byte below 0x20) sort before every other key: ids past the last of
        // them are never control keys.
        std::size_t controlIds = 0;
        while (controlIds < keys_.size() && static_cast<unsigned char>(keys_[controlIds][0]) < 0x20) ++controlIds;
        const Node first = firstChild(root);
        Node last = first;
        std::size_t lowAtRoot = 0;  // the root's children with an id below controlIds
        for (Node child = first; child != none; child = nextSibling(child)) {
            last = child;
            if (nodes_[child].keyId < controlIds) ++lowAtRoot;
            if (!isControlId(nodes_[child].keyId)) continue;
            rootControlBlocks_.emplace_back(child, child + 1);
            const Node below = blockStart(child);
            const Node end = blockEnd(child, nodeCount_);
            if (firstChild(child) != none && below < end) rootControlBlocks_.emplace_back(below, end);
        }
        // Counted without a branch (a pass over every node, at the speed of reading them): when
        // the root's children hold every id below controlIds, no other node has a control key.
        std::size_t low = 0;
        for (Node node = 1; node < nodeCount_; ++node) low += nodes_[node].keyId < controlIds ? 1 : 0;
        bool onlyAtRoot = low == lowAtRoot;
        if (!onlyAtRoot) {
            // Some other node has such an id: a control key, or a longer key beginning with one.
            onlyAtRoot = true;
            for (Node node = 1; node < nodeCount_ && onlyAtRoot; ++node) {  // the root has no key
                if (nodes_[node].keyId >= controlIds || !isControlId(nodes_[node].keyId)) continue;
                onlyAtRoot = first != none && node >= first && node <= last;
            }
        }
        controlKeysOnlyAtRoot_ = onlyAtRoot;
    }
}

std::optional<uint64_t> DictionaryImage::tableShare(const Table& table) const {
    if (!controlKeysOnlyAtRoot_) return std::nullopt;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < table.size(); ++i) {
        const image::RawEntry& entry = table[i];
        if ((entry.flags & image::entryNgram) == 0) continue;
        bool below = false;
        for (const auto& [from, to] : rootControlBlocks_) below = below || (entry.word >= from && entry.word < to);
        if (below) continue;
        const int64_t score = entryScore(table, i);
        if (score < 0 || __builtin_add_overflow(sum, static_cast<uint64_t>(score), &sum)) return std::nullopt;
    }
    return sum;
}

std::shared_ptr<const DictionaryImage> openDictionaryImage(const fs::path& path) { return openDictionaryImage(path, true); }

std::shared_ptr<const DictionaryImage> openDictionaryImage(const fs::path& path, bool verifyChecksum) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("Cannot open file '" + path.string() + "'");
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw std::runtime_error(fmt::format("Cannot read file '{}': {}", path.string(), std::strerror(error)));
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        throw std::runtime_error("Cannot open file '" + path.string() + "': it is a folder");
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw std::runtime_error("Cannot open file '" + path.string() + "': not a regular file");
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    std::shared_ptr<DictionaryImage> image(new DictionaryImage());
    image->path_ = path;
    if (size < image::layout::fixedHeaderSize) {
        // Too short to map usefully (an empty file cannot be mapped at all): read what there is,
        // so that the checks say what is wrong with it.
        unsigned char head[image::layout::fixedHeaderSize] = {};
        const ssize_t got = ::pread(fd, head, sizeof(head), 0);
        ::close(fd);
        image->ownedBytes_.assign(reinterpret_cast<const char*>(head), got > 0 ? static_cast<std::size_t>(got) : 0);
        image->data_ = reinterpret_cast<const unsigned char*>(image->ownedBytes_.data());
        image->size_ = image->ownedBytes_.size();
        image->parse(verifyChecksum);  // throws: the file is shorter than a header
        return image;
    }
    // Read-only and private: the library never writes an image, and a private mapping of a file
    // that nobody writes shares the page cache's pages as a shared one does.
    void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    const int mapError = errno;
    ::close(fd);  // the mapping keeps the file
    if (mapping == MAP_FAILED) {
        throw std::runtime_error(fmt::format("Cannot read file '{}': {}", path.string(), std::strerror(mapError)));
    }
    image->data_ = static_cast<const unsigned char*>(mapping);
    image->size_ = size;
    image->mapped_ = true;
    // The checksum reads the whole file once, front to back: read ahead for it, then give the
    // pages back, so that the process keeps only those its searches touch (they stay in the
    // page cache, where touching one again costs a minor fault). Measured on the bundled image
    // (7 MB): the open costs the same with and without the advice (0.6 ms), and the process
    // holds 0.3 MB of it afterwards instead of all 7. Searches then read with the default
    // read-ahead: MADV_RANDOM changed neither the time nor the pages held.
    if (verifyChecksum) ::madvise(mapping, size, MADV_SEQUENTIAL);
    image->parse(verifyChecksum);
    if (verifyChecksum) {
        ::madvise(mapping, size, MADV_DONTNEED);
        ::madvise(mapping, size, MADV_NORMAL);
    }
    return image;
}

std::shared_ptr<const DictionaryImage> dictionaryImageFromBytes(std::string bytes, bool verifyChecksum) {
    std::shared_ptr<DictionaryImage> image(new DictionaryImage());
    image->ownedBytes_ = std::move(bytes);
    // A short string keeps its bytes inside the string object, at an offset that libc++ does
    // not align (its first byte holds the length): such bytes move to a heap block, which
    // operator new aligns for any fundamental type, by a string with room for more than a short
    // string holds.
    if (reinterpret_cast<std::uintptr_t>(image->ownedBytes_.data()) % alignof(uint64_t) != 0) {
        std::string block;
        block.reserve(std::max<std::size_t>(image->ownedBytes_.size(), 64));
        block.assign(image->ownedBytes_);
        image->ownedBytes_ = std::move(block);
    }
    image->data_ = reinterpret_cast<const unsigned char*>(image->ownedBytes_.data());
    image->size_ = image->ownedBytes_.size();
    // The sections are read in place as arrays of 4- and 8-byte numbers: the bytes must start
    // at an address aligned for them, as a heap block is.
    if (reinterpret_cast<std::uintptr_t>(image->data_) % alignof(uint64_t) != 0) {
        throw std::logic_error("dictionaryImageFromBytes: the bytes are not 8-byte aligned");
    }
    image->parse(verifyChecksum);
    return image;
}

bool isDictionaryImageFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char head[sizeof(image::magic)] = {};
    const ssize_t got = ::pread(fd, head, sizeof(head), 0);
    ::close(fd);
    return got == static_cast<ssize_t>(sizeof(head)) && std::memcmp(head, image::magic, sizeof(head)) == 0;
}

// --- Accessors ---------------------------------------------------------------------------

int32_t DictionaryImage::keyIdOf(std::string_view key) const {
    auto found = std::lower_bound(keys_.begin(), keys_.end(), key,
                                  [](const std::string& entry, std::string_view wanted) { return entry < wanted; });
    if (found == keys_.end() || *found != key) return -1;
    return static_cast<int32_t>(found - keys_.begin());
}

DictionaryImage::Node DictionaryImage::findChild(Node node, std::string_view key) const {
    const int32_t id = keyIdOf(key);
    if (id < 0) return none;
    return findChildById(node, static_cast<uint16_t>(id));
}

const std::string* DictionaryImage::shortcutExpansion(Node node) const {
    if (!hasShortcut(node)) return nullptr;
    const auto* found = findSorted(shortcuts_, node);
    return found == nullptr ? nullptr : &found->second;
}

DictionaryImage::Table DictionaryImage::continuations(Node node) const {
    if (!hasContinuations(node)) return {};
    std::size_t lo = 0;
    std::size_t hi = contextCount_;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (contexts_[2 * mid] < node) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == contextCount_ || contexts_[2 * lo] != node) return {};
    return tableAt(contexts_[2 * lo + 1]);
}

DictionaryImage::Table DictionaryImage::tableAt(uint32_t offset) const {
    if (offset == image::noTable) return {};
    const uint64_t start = offset;
    if (start + layout::tableHeaderWords > tableWords_) return {};
    const uint32_t count = tables_[start];
    const uint64_t entriesEnd = start + layout::tableHeaderWords + uint64_t{count} * layout::entryWords;
    if (entriesEnd + layout::blockWords(count) > tableWords_) return {};
    Table table;
    table.entries_ = reinterpret_cast<const image::RawEntry*>(tables_ + start + layout::tableHeaderWords);
    table.maxima_ = tables_ + entriesEnd;
    table.count_ = count;
    // Two 4-byte words, not necessarily 8-byte aligned in a hostile image.
    std::memcpy(&table.total_, tables_ + start + 2, sizeof(table.total_));
    return table;
}

uint32_t DictionaryImage::tableOffset(const Table& table) const {
    if (!table.valid() || tables_ == nullptr) return image::noTable;
    const auto begin = reinterpret_cast<std::uintptr_t>(tables_);
    const auto at = reinterpret_cast<std::uintptr_t>(table.entries_);
    const std::uintptr_t headerBytes = layout::tableHeaderWords * 4;
    if (at < begin + headerBytes || at > begin + tableWords_ * 4 || (at - begin) % 4 != 0) return image::noTable;
    return static_cast<uint32_t>((at - begin - headerBytes) / 4);
}

uint64_t DictionaryImage::nextSerial() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

int64_t DictionaryImage::entryScore(const Table& table, uint32_t index) const {
    if (index >= table.size()) return 0;
    const image::RawEntry& entry = table[index];
    if ((entry.flags & image::entryNgram) == 0) return 0;
    if (entry.score != image::scoreOverflow) return static_cast<int64_t>(entry.score);
    const uint32_t offset = tableOffset(table);
    if (offset == image::noTable) return static_cast<int64_t>(entry.score);
    const std::size_t position = std::size_t{offset} + layout::tableHeaderWords + std::size_t{index} * layout::entryWords;
    const auto* found = findSorted(largeEntryScores_, position);
    // A damaged image without the large score: the field's own value, the least it can stand for.
    return found == nullptr ? static_cast<int64_t>(entry.score) : found->second;
}

int64_t DictionaryImage::largeNodeScore(Node node) const {
    const auto* found = findSorted(largeNodeScores_, node);
    return found == nullptr ? static_cast<int64_t>(image::scoreOverflow) : found->second;
}

}  // namespace zyn::nlp
