// A CHD's logical bytes, decompressed a hunk at a time and kept in a small
// cache: a drive reads each sector and then its subchannel, and reads on
// from there, so the last few hunks serve nearly every read.
#include <algorithm>
#include <cstring>
#include <list>
#include <mutex>

#include "cd/sector.h"
#include "common/byte_order.h"
#include "common/paths.h"
#include "ecc/parity.h"
#include "vdrive/chd/chd.h"
#include "vdrive/chd/codecs.h"

namespace vdrive::chd {

namespace {

constexpr std::size_t kCachedHunks = 4;
// How deep parents may be nested: a chain longer than any real one is a loop.
constexpr int kMostAncestors = 8;
constexpr std::uint32_t kFlacBlockLimit = kSectorBytes;
constexpr std::uint32_t kBaseLengthWideFrom = 65536;

bool refuse(std::string& why, std::string text) {
    why = std::move(text);
    return false;
}

// The block size the audio was cut into: a quarter of the hunk's sector
// bytes, halved down to at most one sector's worth of samples.
std::uint32_t flac_block(std::uint32_t sector_bytes) {
    std::uint32_t block = sector_bytes / 4;
    while (block > kFlacBlockLimit) block /= 2;
    return block;
}

// Puts back the sync and the P and Q parity a compressor left out of a Mode 1
// frame it could regenerate them for.
void regenerate_ecc(std::uint8_t* sector) {
    std::memcpy(sector, cd::kSyncPattern, cd::kSyncSize);
    ecc::compute_p_parity(sector, sector + cd::kPParityOffset);
    ecc::compute_q_parity(sector, sector + cd::kQParityOffset);
}

bool ends_with_chd(const std::string& name) {
    return name.size() > 4 && (name.compare(name.size() - 4, 4, ".chd") == 0 ||
                               name.compare(name.size() - 4, 4, ".CHD") == 0);
}

class Logical final : public platform::FileReader {
  public:
    Logical(std::unique_ptr<platform::FileReader> file, Header header, std::vector<Hunk> map,
            std::unique_ptr<platform::FileReader> parent)
        : file_(std::move(file)),
          header_(header),
          map_(std::move(map)),
          parent_(std::move(parent)) {}

    bool read_at(std::int64_t offset, void* buffer, std::size_t length) const override {
        if (offset < 0 || static_cast<std::uint64_t>(offset) > header_.logical_bytes ||
            length > header_.logical_bytes - static_cast<std::uint64_t>(offset))
            return false;
        auto* out = static_cast<std::uint8_t*>(buffer);
        auto at = static_cast<std::uint64_t>(offset);
        std::lock_guard<std::mutex> hold(mutex_);
        while (length > 0) {
            std::uint64_t hunk = at / header_.hunk_bytes;
            std::uint64_t within = at % header_.hunk_bytes;
            std::size_t part = std::min<std::size_t>(length, header_.hunk_bytes - within);
            const std::vector<std::uint8_t>* bytes = hunk_bytes(static_cast<std::uint32_t>(hunk));
            if (!bytes) return false;
            std::memcpy(out, bytes->data() + within, part);
            out += part;
            at += part;
            length -= part;
        }
        return true;
    }

    std::int64_t size() const override { return static_cast<std::int64_t>(header_.logical_bytes); }

  private:
    struct Cached {
        std::uint32_t hunk;
        std::vector<std::uint8_t> bytes;
    };

    // The hunk's bytes from the cache, decoding them when they are not
    // there; nullptr when they cannot be read or fail their CRC.
    const std::vector<std::uint8_t>* hunk_bytes(std::uint32_t n) const {
        auto hit = std::find_if(cache_.begin(), cache_.end(),
                                [n](const Cached& c) { return c.hunk == n; });
        if (hit != cache_.end()) {
            cache_.splice(cache_.begin(), cache_, hit);
            return &cache_.front().bytes;
        }
        std::vector<std::uint8_t> bytes(header_.hunk_bytes);
        if (!decode(n, bytes.data())) return nullptr;
        if (cache_.size() >= kCachedHunks) cache_.pop_back();
        cache_.push_front({n, std::move(bytes)});
        return &cache_.front().bytes;
    }

    bool decode(std::uint32_t n, std::uint8_t* out) const {
        const Hunk& hunk = map_[n];
        std::string ignored;
        switch (hunk.kind) {
            case HunkKind::zeros:
                std::memset(out, 0, header_.hunk_bytes);
                return true;
            case HunkKind::inherit:
                return parent_ &&
                       parent_->read_at(static_cast<std::int64_t>(n) * header_.hunk_bytes, out,
                                        header_.hunk_bytes);
            case HunkKind::parent:
                return parent_ &&
                       parent_->read_at(static_cast<std::int64_t>(hunk.offset) * header_.unit_bytes,
                                        out, header_.hunk_bytes);
            case HunkKind::self: {
                const std::vector<std::uint8_t>* source =
                    hunk_bytes(static_cast<std::uint32_t>(hunk.offset));
                if (!source) return false;
                std::memcpy(out, source->data(), header_.hunk_bytes);
                return true;
            }
            case HunkKind::stored:
                if (!file_->read_at(static_cast<std::int64_t>(hunk.offset), out,
                                    header_.hunk_bytes))
                    return false;
                break;
            case HunkKind::codec0:
            case HunkKind::codec1:
            case HunkKind::codec2:
            case HunkKind::codec3: {
                if (hunk.length == 0) return false;
                std::vector<std::uint8_t> packed(hunk.length);
                if (!file_->read_at(static_cast<std::int64_t>(hunk.offset), packed.data(),
                                    packed.size()))
                    return false;
                std::uint32_t codec = header_.codecs[static_cast<std::size_t>(hunk.kind)];
                if (!decode_cd_hunk(codec, packed.data(), packed.size(), out, header_.hunk_bytes,
                                    ignored))
                    return false;
                break;
            }
        }
        return !hunk.has_crc || crc16(out, header_.hunk_bytes) == hunk.crc;
    }

    std::unique_ptr<platform::FileReader> file_;
    Header header_;
    std::vector<Hunk> map_;
    std::unique_ptr<platform::FileReader> parent_;
    mutable std::mutex mutex_;
    mutable std::list<Cached> cache_;  // the most recently used first
};

std::unique_ptr<platform::FileReader> open_nested(const platform::FileSystem& files,
                                                  const std::string& path, int depth,
                                                  std::string& why) {
    std::unique_ptr<platform::FileReader> file = files.open(path);
    if (!file) {
        why = "cannot be opened for reading";
        return nullptr;
    }
    Header header;
    std::vector<Hunk> map;
    if (!read_header(*file, header, why) || !read_map(*file, header, map, why)) return nullptr;
    std::unique_ptr<platform::FileReader> parent;
    if (header.has_parent()) {
        if (depth >= kMostAncestors) {
            why = "has parents nested more than " + std::to_string(kMostAncestors) + " deep";
            return nullptr;
        }
        std::string found =
            find_parent(files, cdkit::parent_folder(path), header.parent_sha1, path);
        if (found.empty()) {
            why = missing_parent(files, path, header);
            return nullptr;
        }
        std::string parent_why;
        parent = open_nested(files, found, depth + 1, parent_why);
        if (!parent) {
            why = "has its parent in " + cdkit::file_name(found) + ", which " + parent_why;
            return nullptr;
        }
    }
    return std::make_unique<Logical>(std::move(file), header, std::move(map), std::move(parent));
}

}  // namespace

bool decode_cd_hunk(std::uint32_t codec, const std::uint8_t* in, std::size_t length,
                    std::uint8_t* out, std::uint32_t hunk_bytes, std::string& why) {
    std::uint32_t frames = hunk_bytes / kFrameBytes;
    std::uint32_t sector_bytes = frames * kSectorBytes;
    std::vector<std::uint8_t> sectors(sector_bytes);
    std::vector<std::uint8_t> subchannel(static_cast<std::size_t>(frames) * kSubchannelBytes);
    std::vector<std::uint8_t> ecc_bits;
    std::size_t sub_from = 0;
    if (codec == tag("cdfl")) {
        if (!unflac_cd(in, length, sectors.data(), sectors.size(), flac_block(sector_bytes),
                       sub_from, why))
            return false;
    } else {
        std::size_t bitmap = (frames + 7) / 8;
        std::size_t field = hunk_bytes < kBaseLengthWideFrom ? 2 : 3;
        if (length < bitmap + field) return refuse(why, "hunk is shorter than its own header");
        ecc_bits.assign(in, in + bitmap);
        std::size_t base = field == 2 ? cdkit::get_be16(in + bitmap) : cdkit::get_be24(in + bitmap);
        std::size_t from = bitmap + field;
        if (base > length - from)
            return refuse(why, "hunk gives its sectors more bytes than it has");
        bool ok =
            codec == tag("cdzl") ? inflate_raw(in + from, base, sectors.data(), sectors.size(), why)
            : codec == tag("cdlz")
                ? unlzma_raw(in + from, base, sectors.data(), sectors.size(), why)
            : codec == tag("cdzs") ? unzstd(in + from, base, sectors.data(), sectors.size(), why)
                                   : refuse(why, "codec '" + tag_text(codec) + "' is no CD codec");
        if (!ok) return false;
        sub_from = from + base;
    }
    bool sub_ok = codec == tag("cdzs") ? unzstd(in + sub_from, length - sub_from, subchannel.data(),
                                                subchannel.size(), why)
                                       : inflate_raw(in + sub_from, length - sub_from,
                                                     subchannel.data(), subchannel.size(), why);
    if (!sub_ok) return false;
    for (std::uint32_t f = 0; f < frames; ++f) {
        std::uint8_t* frame = out + static_cast<std::size_t>(f) * kFrameBytes;
        std::memcpy(frame, sectors.data() + static_cast<std::size_t>(f) * kSectorBytes,
                    kSectorBytes);
        std::memcpy(frame + kSectorBytes,
                    subchannel.data() + static_cast<std::size_t>(f) * kSubchannelBytes,
                    kSubchannelBytes);
        if (!ecc_bits.empty() && (ecc_bits[f / 8] >> (f % 8) & 1)) regenerate_ecc(frame);
    }
    return true;
}

bool can_decompress(const Header& header, std::string& why) {
    return !header.compressed() || codecs_available(why);
}

std::string find_parent(const platform::FileSystem& files, const std::string& folder,
                        const Sha1& sha1, const std::string& self) {
    std::string self_path = files.canonical(self);
    std::vector<std::string> names = files.entries(folder.empty() ? "." : folder);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (!ends_with_chd(name)) continue;
        std::string path = cdkit::join_path(folder, name);
        if (files.canonical(path) == self_path) continue;
        std::unique_ptr<platform::FileReader> file = files.open(path);
        Header header;
        std::string ignored;
        if (file && has_signature(*file) && read_header(*file, header, ignored) &&
            header.sha1 == sha1)
            return path;
    }
    return "";
}

std::string missing_parent(const platform::FileSystem& files, const std::string& path,
                           const Header& header) {
    if (!header.has_parent() ||
        !find_parent(files, cdkit::parent_folder(path), header.parent_sha1, path).empty())
        return "";
    return "needs its parent CHD " + sha1_text(header.parent_sha1) + ", which is not beside it";
}

std::unique_ptr<platform::FileReader> open_logical(const platform::FileSystem& files,
                                                   const std::string& path, std::string& why) {
    return open_nested(files, path, 0, why);
}

}  // namespace vdrive::chd
