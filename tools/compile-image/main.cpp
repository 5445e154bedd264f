// zyn-compile-image IN OUT: compiles the text dictionary IN into the dictionary image OUT.
//
// The build runs it to make the bundled image (data/en/en-base.zynimg in the build folder).
// Unlike `zynkey dict compile` it needs nothing but the library, so it is built whatever
// ZYNKEY_BUILD_TOOLS says, and a cross build runs it under its emulator (the image is the same
// on every machine).
#include <cstdio>
#include <cstring>
#include <exception>

#include <zynkey/zynkey.hpp>

// A build with AddressSanitizer runs this program too: libstdc++ is loaded before the
// sanitizer's runtime (as in the test programs, see scripts/sanitize.sh), which the runtime
// would otherwise refuse.
extern "C" const char* __asan_default_options() { return "verify_asan_link_order=0"; }

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(stderr, "usage: zyn-compile-image IN.zyndic OUT.zynimg\n"
                             "Compiles the text dictionary IN into the dictionary image OUT (replaced, never\n"
                             "written in place).\n");
        return argc == 2 && std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
    }
    try {
        zyn::nlp::LatinDictionary dictionary(1);
        dictionary.loadFromDisk(argv[1]);
        zyn::nlp::writeDictionaryImage(dictionary, argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zyn-compile-image: %s: %s\n", argv[1], error.what());
        return 1;
    }
    return 0;
}
