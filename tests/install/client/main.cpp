// Uses the installed library through its umbrella header: segmentation, casing and the
// UText handle, and the exceptions the library lets out, each caught by its own type (with
// libc++ a type whose type information the library kept to itself is caught only as
// std::exception). Exits 0 when every result is right.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <zynkey/zynkey.hpp>

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", what.c_str(), ok ? "ok" : "WRONG");
    if (!ok) ++failures;
}

// Runs `call`, which must throw Exception; says what it threw instead.
template <class Exception, class Call>
void expectThrows(const std::string& what, Call call) {
    std::string caught = "nothing";
    try {
        call();
    } catch (const Exception&) {
        caught.clear();
    } catch (const std::exception& e) {
        caught = std::string("only as std::exception: ") + e.what();
    } catch (...) {
        caught = "something else";
    }
    check(caught.empty(), what + (caught.empty() ? "" : " (caught " + caught + ")"));
}

std::string write(const std::filesystem::path& file, const std::string& content) {
    std::ofstream(file, std::ios::binary) << content;
    return file.string();
}

}  // namespace

int main() {
    zyn::UniString word;
    zyn::str::toUniString("cafe\xCC\x81", word, "");  // e + combining acute is one cluster
    std::string title = "hello world";
    zyn::str::titlecase(title);
    UErrorCode status = U_ZERO_ERROR;
    const std::string text = "ab";
    zyn::icuext::Text handle = zyn::icuext::Text::newUTF8(text, status);
    check(word.size() == 4 && word[3] == "e\xCC\x81", std::to_string(word.size()) + " clusters");
    check(title == "Hello World", "\"" + title + "\"");
    check(U_SUCCESS(status) && handle.nativeLength() == 2, "UText of 2 bytes");

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zynkey-client-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    using json = nlohmann::json;
    expectThrows<json::parse_error>("a malformed configuration: json::parse_error", [&] {
        zyn::nlp::LatinNlpSession session;
        session.loadConfigFromFile(write(dir / "malformed.json", "{\"primaryLocale\": "));
    });
    expectThrows<json::type_error>("a configuration key of the wrong type: json::type_error", [&] {
        zyn::nlp::LatinNlpSession session;
        session.loadConfigFromFile(write(dir / "wrong.json", "{\"primaryLocale\": 5}"));
    });
    expectThrows<json::out_of_range>("a syllable configuration without its keys: json::out_of_range", [&] {
        zyn::nlp::SyllableMatcher matcher(write(dir / "syllables.json", "{}"));
    });
    expectThrows<json::exception>("the JSON library's base type: json::exception", [&] {
        zyn::nlp::SyllableMatcher matcher(write(dir / "syllables-truncated.json", "{\"characterSets\": ["));
    });
    expectThrows<std::bad_function_call>("an empty function to call: std::bad_function_call", [] {
        zyn::str::forEachCluster("abc", "", std::function<bool(std::string_view)>());
    });
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return failures == 0 ? 0 : 1;
}
