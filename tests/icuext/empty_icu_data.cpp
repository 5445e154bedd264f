// A stand-in for the system's ICU data library (libicudata.so.<major>): it exports the data
// symbol ICU's common library links against, holding a valid common-data package with no
// items. An ICU that finds this library first (through LD_LIBRARY_PATH) has no data of its
// own, as on the phone, until the library's entry loads a data file.
//
// Layout of a common-data package (ICU's udata format, the same as a .dat file):
//   MappedData:  uint16 headerSize, uint8 magic1 0xda, uint8 magic2 0x27
//   UDataInfo:   uint16 size (20), uint16 reserved, uint8 isBigEndian, uint8 charsetFamily
//                (0 = ASCII), uint8 sizeofUChar (2), uint8 reserved, uint8 dataFormat[4] "CmnD",
//                uint8 formatVersion[4] (1.0.0.0), uint8 dataVersion[4]
//   padding up to headerSize
//   table of contents: uint32 count, then count pairs of uint32 offsets (name, data)
#include <cstddef>
#include <cstdint>

#ifndef ZYN_ICU_DATA_SYMBOL
#error "ZYN_ICU_DATA_SYMBOL must name ICU's data symbol, e.g. icudt72_dat"
#endif

namespace {

struct EmptyCommonData {
    std::uint16_t headerSize;
    std::uint8_t magic1;
    std::uint8_t magic2;
    std::uint16_t infoSize;
    std::uint16_t reservedWord;
    std::uint8_t isBigEndian;
    std::uint8_t charsetFamily;
    std::uint8_t sizeofUChar;
    std::uint8_t reservedByte;
    std::uint8_t dataFormat[4];
    std::uint8_t formatVersion[4];
    std::uint8_t dataVersion[4];
    std::uint8_t padding[8];  // 4 + 20 header bytes, padded to 32
    std::uint32_t itemCount;
};
static_assert(sizeof(EmptyCommonData) == 36 && offsetof(EmptyCommonData, itemCount) == 32);

}  // namespace

extern "C" __attribute__((visibility("default"), aligned(16))) const EmptyCommonData ZYN_ICU_DATA_SYMBOL = {
    32,   0xda, 0x27, 20, 0,
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    1,
#else
    0,
#endif
    0,    2,    0,    {'C', 'm', 'n', 'D'}, {1, 0, 0, 0}, {0, 0, 0, 0}, {}, 0,
};
