// Uses the installed library through its umbrella header: segmentation, casing and the
// UText handle. Exits 0 when the results are right.
#include <cstdio>
#include <string>

#include <zynkey/zynkey.hpp>

int main() {
    zyn::UniString word;
    zyn::str::toUniString("cafe\xCC\x81", word, "");  // e + combining acute is one cluster
    std::string title = "hello world";
    zyn::str::titlecase(title);
    UErrorCode status = U_ZERO_ERROR;
    const std::string text = "ab";
    zyn::icuext::Text handle = zyn::icuext::Text::newUTF8(text, status);
    const bool ok = word.size() == 4 && word[3] == "e\xCC\x81" && title == "Hello World" && U_SUCCESS(status) &&
                    handle.nativeLength() == 2;
    std::printf("%zu clusters, \"%s\": %s\n", word.size(), title.c_str(), ok ? "ok" : "WRONG");
    return ok ? 0 : 1;
}
