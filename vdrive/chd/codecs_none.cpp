// The decompressors where the build has no codec libraries (the Windows
// build): every compressed hunk is refused, so a CHD stored uncompressed
// still reads.
#include "vdrive/chd/codecs.h"

namespace vdrive::chd {

namespace {

bool refuse(const char* codec, std::string& why) {
    why = std::string("is compressed with ") + codec +
          ", and this build reads only uncompressed CHD files";
    return false;
}

}  // namespace

bool codecs_available(std::string& why) {
    why =
        "is compressed, and this build reads only uncompressed CHD files (chdman createcd -c none)";
    return false;
}

bool inflate_raw(const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t, std::string& why) {
    return refuse("deflate", why);
}

bool unlzma_raw(const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t, std::string& why) {
    return refuse("LZMA", why);
}

bool unzstd(const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t, std::string& why) {
    return refuse("zstd", why);
}

bool unflac_cd(const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t, std::uint32_t,
               std::size_t&, std::string& why) {
    return refuse("FLAC", why);
}

}  // namespace vdrive::chd
