// zynkey-demo [--data <ICU common data file>] [word...]
//
// Loads the ICU common data file as the host application does at start-up (the loader behind
// the JNI entry), then prints each word split into grapheme clusters, the unit every
// dictionary and search of the library works in.
#include <cstdio>
#include <string>
#include <vector>

#include <zynkey/zynkey.hpp>

int main(int argc, char** argv) {
    std::string dataFile;
#ifdef ZYN_DEMO_ICU_DATA_FILE
    dataFile = ZYN_DEMO_ICU_DATA_FILE;
#endif
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "--data") {
        dataFile = argv[2];
        first = 3;
    }
    if (dataFile.empty()) {
        std::fprintf(stderr, "usage: %s [--data <ICU common data file>] [word...]\n", argv[0]);
        return 2;
    }
    const UErrorCode status = zyn::icuext::loadAndSetCommonData(dataFile);
    std::printf("ICU data %s: %s (code %d)\n", dataFile.c_str(), u_errorName(status), static_cast<int>(status));
    if (U_FAILURE(status)) return 1;

    std::vector<std::string> words;
    for (int i = first; i < argc; ++i) words.emplace_back(argv[i]);
    if (words.empty()) {
        // Combining marks, a family emoji (one ZWJ sequence), a flag (two regional
        // indicators) and a Devanagari word with a virama.
        words = {"keyboard", "cafe\xCC\x81", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
                 "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87"};
    }
    zyn::UniString clusters;
    for (const std::string& word : words) {
        zyn::str::toUniString(word, clusters, "");
        std::printf("%s: %zu cluster%s:", word.c_str(), clusters.size(), clusters.size() == 1 ? "" : "s");
        for (const std::string& cluster : clusters) std::printf(" [%s]", cluster.c_str());
        std::printf("\n");
    }
    return 0;
}
