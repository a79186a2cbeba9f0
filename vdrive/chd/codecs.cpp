#include "vdrive/chd/codecs.h"

#include <FLAC/stream_decoder.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace vdrive::chd {

namespace {

constexpr std::uint32_t kSampleRate = 44100;
constexpr unsigned kChannels = 2;
constexpr unsigned kBitsPerSample = 16;
constexpr std::size_t kBytesPerSample = kChannels * kBitsPerSample / 8;

std::string short_by(std::size_t got, std::size_t wanted) {
    return "gives " + std::to_string(got) + " bytes, not " + std::to_string(wanted);
}

// The stream header the frames were cut from: "fLaC" and a last STREAMINFO
// block giving the block size, rate, channels and sample size; lengths,
// totals and the MD5 unknown.
std::array<std::uint8_t, 42> flac_stream_header(std::uint32_t block) {
    std::array<std::uint8_t, 42> h{};
    std::memcpy(h.data(), "fLaC", 4);
    h[4] = 0x80;  // last metadata block, STREAMINFO
    h[7] = 34;
    std::uint8_t* info = h.data() + 8;
    info[0] = info[2] = static_cast<std::uint8_t>(block >> 8);
    info[1] = info[3] = static_cast<std::uint8_t>(block);
    // 20 bits of rate, 3 of channels - 1, 5 of bits - 1, 36 of total samples.
    info[10] = static_cast<std::uint8_t>(kSampleRate >> 12);
    info[11] = static_cast<std::uint8_t>(kSampleRate >> 4);
    info[12] = static_cast<std::uint8_t>((kSampleRate & 0xF) << 4 | (kChannels - 1) << 1 |
                                         (kBitsPerSample - 1) >> 4);
    info[13] = static_cast<std::uint8_t>(((kBitsPerSample - 1) & 0xF) << 4);
    return h;
}

struct FlacFeed {
    std::array<std::uint8_t, 42> header{};
    const std::uint8_t* in = nullptr;
    std::size_t length = 0;
    std::size_t position = 0;  // in the header and frames together
    std::uint8_t* out = nullptr;
    std::size_t out_length = 0;
    std::size_t written = 0;
    bool failed = false;

    std::size_t total() const { return header.size() + length; }
};

FLAC__StreamDecoderReadStatus flac_read(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                        std::size_t* bytes, void* data) {
    auto& feed = *static_cast<FlacFeed*>(data);
    std::size_t n = 0;
    while (n < *bytes && feed.position < feed.total()) {
        std::size_t at = feed.position;
        buffer[n++] = at < feed.header.size() ? feed.header[at] : feed.in[at - feed.header.size()];
        ++feed.position;
    }
    *bytes = n;
    return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                  : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderTellStatus flac_tell(const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                        void* data) {
    *offset = static_cast<const FlacFeed*>(data)->position;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__bool flac_eof(const FLAC__StreamDecoder*, void* data) {
    const auto& feed = *static_cast<const FlacFeed*>(data);
    return feed.position >= feed.total();
}

FLAC__StreamDecoderWriteStatus flac_write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const samples[], void* data) {
    auto& feed = *static_cast<FlacFeed*>(data);
    if (frame->header.channels != kChannels || frame->header.bits_per_sample != kBitsPerSample) {
        feed.failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    for (unsigned i = 0; i < frame->header.blocksize; ++i) {
        if (feed.written + kBytesPerSample > feed.out_length) {
            feed.failed = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        for (unsigned c = 0; c < kChannels; ++c) {
            auto sample = static_cast<std::uint16_t>(samples[c][i]);
            feed.out[feed.written++] = static_cast<std::uint8_t>(sample >> 8);
            feed.out[feed.written++] = static_cast<std::uint8_t>(sample);
        }
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void flac_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
    static_cast<FlacFeed*>(data)->failed = true;
}

}  // namespace

bool codecs_available(std::string&) {
    return true;
}

bool inflate_raw(const std::uint8_t* in, std::size_t length, std::uint8_t* out,
                 std::size_t out_length, std::string& why) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        why = "deflate: the decoder does not start";
        return false;
    }
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(length);
    z.next_out = out;
    z.avail_out = static_cast<uInt>(out_length);
    int status = inflate(&z, Z_FINISH);
    std::size_t got = z.total_out;
    inflateEnd(&z);
    if ((status != Z_STREAM_END && status != Z_OK && status != Z_BUF_ERROR) || got != out_length) {
        why = "deflate " + (got != out_length ? short_by(got, out_length) : "stream is damaged");
        return false;
    }
    return true;
}

bool unlzma_raw(const std::uint8_t* in, std::size_t length, std::uint8_t* out,
                std::size_t out_length, std::string& why) {
    lzma_options_lzma options{};
    lzma_lzma_preset(&options, 0);
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    // Every match lies inside the hunk: a window as large holds them all.
    options.dict_size =
        std::max<std::uint32_t>(LZMA_DICT_SIZE_MIN, static_cast<std::uint32_t>(out_length));
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&s, filters) != LZMA_OK) {
        why = "LZMA: the decoder does not start";
        return false;
    }
    s.next_in = in;
    s.avail_in = length;
    s.next_out = out;
    s.avail_out = out_length;
    lzma_ret status = lzma_code(&s, LZMA_RUN);
    std::size_t got = s.total_out;
    lzma_end(&s);
    if ((status != LZMA_OK && status != LZMA_STREAM_END) || got != out_length) {
        why = "LZMA " + (got != out_length ? short_by(got, out_length) : "stream is damaged");
        return false;
    }
    return true;
}

bool unzstd(const std::uint8_t* in, std::size_t length, std::uint8_t* out, std::size_t out_length,
            std::string& why) {
    std::size_t got = ZSTD_decompress(out, out_length, in, length);
    if (ZSTD_isError(got)) {
        why = std::string("zstd: ") + ZSTD_getErrorName(got);
        return false;
    }
    if (got != out_length) {
        why = "zstd " + short_by(got, out_length);
        return false;
    }
    return true;
}

bool unflac_cd(const std::uint8_t* in, std::size_t length, std::uint8_t* out,
               std::size_t out_length, std::uint32_t block, std::size_t& used, std::string& why) {
    FlacFeed feed;
    feed.header = flac_stream_header(block);
    feed.in = in;
    feed.length = length;
    feed.out = out;
    feed.out_length = out_length;
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    if (!decoder) {
        why = "FLAC: the decoder does not start";
        return false;
    }
    bool ok = FLAC__stream_decoder_init_stream(decoder, flac_read, nullptr, flac_tell, nullptr,
                                               flac_eof, flac_write, nullptr, flac_error,
                                               &feed) == FLAC__STREAM_DECODER_INIT_STATUS_OK;
    while (ok && !feed.failed && feed.written < out_length) {
        ok = FLAC__stream_decoder_process_single(decoder) &&
             FLAC__stream_decoder_get_state(decoder) != FLAC__STREAM_DECODER_END_OF_STREAM;
    }
    FLAC__uint64 position = 0;
    ok = ok && !feed.failed && FLAC__stream_decoder_get_decode_position(decoder, &position) &&
         position >= feed.header.size() && position <= feed.total();
    FLAC__stream_decoder_delete(decoder);
    if (!ok) {
        why = "FLAC " + (feed.written != out_length ? short_by(feed.written, out_length)
                                                    : "stream is damaged");
        return false;
    }
    used = static_cast<std::size_t>(position) - feed.header.size();
    return true;
}

}  // namespace vdrive::chd
