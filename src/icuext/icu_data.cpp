#include "icuext/icu_data.hpp"

#include <fstream>
#include <memory>

#include <unicode/udata.h>

namespace zyn::icuext {

UErrorCode loadAndSetCommonData(const std::string& path) {
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file.is_open()) return U_FILE_ACCESS_ERROR;
    // Nothing to read: an empty file, or a directory (which opens, but whose end position is
    // no size and would otherwise be taken for one).
    if (file.peek() == std::ifstream::traits_type::eof()) return U_FILE_ACCESS_ERROR;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size <= 0) return U_FILE_ACCESS_ERROR;
    file.seekg(0, std::ios::beg);
    // ICU reads the package in place; operator new[] aligns to 16 bytes, more than the
    // package's own alignment needs.
    std::unique_ptr<char[]> buffer(new char[static_cast<std::size_t>(size) + 1]);
    file.read(buffer.get(), size);
    if (file.fail() || file.bad()) return U_FILE_ACCESS_ERROR;
    buffer[static_cast<std::size_t>(size)] = '\0';
    file.close();

    UErrorCode status = U_ZERO_ERROR;
    udata_setCommonData(buffer.get(), &status);
    // On an error ICU has checked the package and returned before keeping any reference to
    // it, so the buffer can go. Otherwise (success or a warning) it stays ICU's for good.
    if (U_SUCCESS(status)) buffer.release();
    return status;
}

}  // namespace zyn::icuext
