#include "nlp/ranking/case_folding.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>

#include "str/str.hpp"

namespace zyn::nlp::ranking::detail {

namespace {

// str::lowercase of texts that need the case map, remembered per thread: the walks compare the
// same few keys (accented letters, symbols) over and over. The lowercase mapping is that of
// the root locale, a function of the text alone once this thread's case map is open, which a
// probe checks before anything is remembered (a thread that cannot open it maps nothing, and
// remembers nothing). Two-byte UTF-8 sequences (most accented letters) are remembered in a
// table indexed by their bytes, other texts in a hash map of at most `capacity` entries.
class LowercaseMemo {
  public:
    static constexpr std::size_t capacity = 4096;

    // The lowercase form of `text`: a view into the memo or into `buffer`.
    std::string_view lowered(const std::string& text, std::string& buffer) {
        if (!probed_) {
            std::string probe = "\u00C4";
            str::lowercase(probe);
            usable_ = probe == "\u00E4";
            probed_ = true;
        }
        if (!usable_) return mapped(text, buffer);
        const auto b0 = static_cast<unsigned char>(text.size() == 2 ? text[0] : 0);
        const auto b1 = static_cast<unsigned char>(text.size() == 2 ? text[1] : 0);
        if ((b0 & 0xE0) == 0xC0 && (b1 & 0xC0) == 0x80) {
            Short& entry = pairs_[((b0 & 0x1Fu) << 6) | (b1 & 0x3Fu)];
            if (entry.size == Short::unknown) {
                const std::string_view lower = mapped(text, buffer);
                if (lower.size() > sizeof entry.bytes) return lower;
                std::copy(lower.begin(), lower.end(), entry.bytes);
                entry.size = static_cast<unsigned char>(lower.size());
            }
            return {entry.bytes, entry.size};
        }
        const auto it = others_.find(text);
        if (it != others_.end()) return it->second;
        const std::string_view lower = mapped(text, buffer);
        if (others_.size() < capacity) return others_.emplace(text, std::string(lower)).first->second;
        return lower;
    }

  private:
    struct Short {
        static constexpr unsigned char unknown = 0xFF;
        unsigned char size = unknown;
        char bytes[7] = {};
    };

    static std::string_view mapped(const std::string& text, std::string& buffer) {
        buffer = text;
        str::lowercase(buffer);
        return buffer;
    }

    bool probed_ = false;
    bool usable_ = false;
    std::array<Short, 2048> pairs_{};
    std::unordered_map<std::string, std::string> others_;
};

LowercaseMemo& threadLowercaseMemo() {
    thread_local LowercaseMemo memo;
    return memo;
}

bool isAsciiWithoutNul(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0 || byte >= 0x80) return false;
    }
    return true;
}

// str::lowercase of `text` as a view: into `single` for one ASCII byte, into `buffer` for other
// ASCII (both mapped byte by byte, as str::lowercase maps ASCII without NUL), else the memo's.
std::string_view loweredView(const std::string& text, char& single, std::string& buffer, LowercaseMemo& memo) {
    if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80 && text[0] != 0) {
        single = text[0] >= 'A' && text[0] <= 'Z' ? static_cast<char>(text[0] - 'A' + 'a') : text[0];
        return {&single, 1};
    }
    if (isAsciiWithoutNul(text)) {
        buffer = text;
        for (char& c : buffer) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return buffer;
    }
    return memo.lowered(text, buffer);
}

}  // namespace

// equalIgnoringCase for texts other than two single ASCII bytes.
[[gnu::noinline]] bool equalIgnoringCaseMapped(const std::string& a, const std::string& b) {
    LowercaseMemo& memo = threadLowercaseMemo();
    char singleA = 0;
    char singleB = 0;
    std::string bufferA;
    std::string bufferB;
    const std::string_view la = loweredView(a, singleA, bufferA, memo);
    const std::string_view lb = loweredView(b, singleB, bufferB, memo);
    return la == lb;
}

}  // namespace zyn::nlp::ranking::detail
