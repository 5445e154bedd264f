// Fuzz target: any bytes as a dictionary image, opened without the checksum (which a hostile
// file matches anyway), so that the mutations reach the structural checks and the accessors.
// An image that opens is read through every accessor (which must stay inside it, whatever its
// links say); the deep check accepts or rejects it, and materializing agrees with the deep
// check. For an image the deep check accepts: materializing gives exactly what the image lists,
// the image built from that holds what a save and a load of it keep, and building is stable
// from there on.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "../dictionary/image_content.hpp"
#include "fuzz_support.hpp"

namespace {

using zyn::nlp::LatinDictionary;

std::string errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::shared_ptr<const zyn::nlp::DictionaryImage> image;
    try {
        image = zyn::nlp::dictionaryImageFromBytes(std::string(reinterpret_cast<const char*>(data), size), false);
    } catch (const std::runtime_error&) {
        return 0;  // rejected at open: what matters is that it did not crash
    }
    zyn::nlp::testing::walkImage(*image, 1 << 16);

    const std::string rejected = errorOf([&] { zyn::nlp::verifyDictionaryImage(*image); });
    LatinDictionary back(1);
    const std::string refused = errorOf([&] { zyn::nlp::materializeDictionaryImage(*image, back); });
    ZYN_FUZZ_CHECK(refused == rejected, "materializing and the deep check disagree: '" + refused + "' / '" + rejected + "'");
    if (!rejected.empty()) {
        ZYN_FUZZ_CHECK(rejected.rfind("Not a valid dictionary image", 0) == 0, rejected);
        return 0;
    }

    ZYN_FUZZ_CHECK(zyn::nlp::testing::trieContentOf(back) == zyn::nlp::testing::imageContentOf(*image),
                   "the materialized dictionary differs from the image");
    ZYN_FUZZ_CHECK(back.scoreSums == image->scoreSums() && back.entryCounts == image->entryCounts(),
                   "the materialized frequency tables differ from the image's");
    const std::string first = zyn::nlp::buildDictionaryImage(back);
    const auto rebuilt = zyn::nlp::dictionaryImageFromBytes(first);
    const std::string unsound = errorOf([&] { zyn::nlp::verifyDictionaryImage(*rebuilt); });
    ZYN_FUZZ_CHECK(unsound.empty(), "a built image fails the deep check: " + unsound);
    auto reloaded = std::make_unique<LatinDictionary>(1);
    {
        std::istringstream text(zyn::fuzz::serialized(back));
        reloaded->deserialize(text);
    }
    ZYN_FUZZ_CHECK(zyn::nlp::testing::imageContentOf(*rebuilt) == zyn::nlp::testing::trieContentOf(*reloaded),
                   "the built image differs from a save and load of its source");
    LatinDictionary again(1);
    zyn::nlp::materializeDictionaryImage(*rebuilt, again);
    ZYN_FUZZ_CHECK(zyn::nlp::buildDictionaryImage(again) == first, "building again gives other bytes");
    return 0;
}
