// Loading ICU's common data package at run time.
//
// On the phone ICU is linked without its data library: break-iterator rules and locale data
// reach the process as one file whose path the host hands over at start-up. Until that file
// has been loaded, every ICU service that needs data fails (segmentation yields empty words,
// title-casing changes nothing).
//
// Thread safety: call once, at start, before any other call into the library.
#pragma once

#include <string>

#include <unicode/utypes.h>

namespace zyn::icuext {

// Reads the whole file at `path` into a new buffer and hands it to ICU with
// udata_setCommonData. Returns U_FILE_ACCESS_ERROR when the file cannot be opened or read
// or is empty, otherwise ICU's status (U_ZERO_ERROR on success, for example
// U_INVALID_FORMAT_ERROR for a file that is not a common data package of this ICU).
//
// Once ICU has accepted the buffer it owns it for the life of the process: ICU reads its
// data in place. A buffer that ICU rejects with an error is released again. A second call
// loads the file again into a new buffer.
UErrorCode loadAndSetCommonData(const std::string& path);

}  // namespace zyn::icuext
