#include "ecc/product_code.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "cd/sector.h"
#include "ecc/layout.h"
#include "ecc/parity.h"
#include "ecc/plane_decoder.h"

namespace ecc {
namespace {

using Frame = std::array<std::uint8_t, cd::kSectorSize>;
using PlaneBytes = std::array<std::uint8_t, layout::kPlaneWords>;

// The first decoder alone corrects nearly every sector that can be; the
// others are asked only when it fails or its solution is refused.
constexpr Strategy kStrategies[] = {{false, 0}, {true, 0}, {false, 1}, {true, 1}};
// Solutions kept per plane. Each pairing put to the EDC is a chance of one in
// 2^32 that a wrong one passes, so their number stays small.
constexpr std::size_t kMostSolutions = 16;

PlaneBytes take_plane(const std::uint8_t* sector, int plane) {
    PlaneBytes bytes;
    for (int word = 0; word < layout::kPlaneWords; ++word)
        bytes[static_cast<std::size_t>(word)] = sector[layout::byte_of(word, plane)];
    return bytes;
}

void put_plane(std::uint8_t* sector, int plane, const PlaneBytes& bytes) {
    for (int word = 0; word < layout::kPlaneWords; ++word)
        sector[layout::byte_of(word, plane)] = bytes[static_cast<std::size_t>(word)];
}

int failing_in(const Syndromes& syndromes, int plane) {
    int count = 0;
    for (const Syndrome& s : syndromes.p[plane]) count += s.holds() ? 0 : 1;
    for (const Syndrome& s : syndromes.q[plane]) count += s.holds() ? 0 : 1;
    return count;
}

}  // namespace

bool correct_product_code(std::uint8_t* sector, Acceptance accept) {
    Syndromes syndromes = compute_syndromes(sector);
    int failing[2] = {failing_in(syndromes, 0), failing_in(syndromes, 1)};
    if (failing[0] == 0 && failing[1] == 0) return accept(sector);

    // The solutions of each plane found so far; a plane that holds already
    // has the one it came with.
    std::vector<PlaneBytes> found[2];
    for (int plane = 0; plane < 2; ++plane) {
        if (failing[plane] == 0) found[plane].push_back(take_plane(sector, plane));
    }
    Frame trial;
    // Puts the newest solution of `plane` with each one of the other plane.
    auto pair_newest = [&](int plane) {
        for (const PlaneBytes& other : found[1 - plane]) {
            std::memcpy(trial.data(), sector, cd::kSectorSize);
            put_plane(trial.data(), plane, found[plane].back());
            put_plane(trial.data(), 1 - plane, other);
            if (accept(trial.data())) {
                std::memcpy(sector, trial.data(), cd::kSectorSize);
                return true;
            }
        }
        return false;
    };

    for (Strategy strategy : kStrategies) {
        Frame work;
        std::memcpy(work.data(), sector, cd::kSectorSize);
        PlaneDecoder decoders[2] = {PlaneDecoder(work.data(), 0, syndromes, strategy),
                                    PlaneDecoder(work.data(), 1, syndromes, strategy)};
        bool more[2] = {failing[0] > 0, failing[1] > 0};
        while (more[0] || more[1]) {
            for (int plane = 0; plane < 2; ++plane) {
                if (!more[plane]) continue;
                if (found[plane].size() >= kMostSolutions || !decoders[plane].next_solution()) {
                    more[plane] = false;
                    continue;
                }
                PlaneBytes solution = take_plane(work.data(), plane);
                if (std::find(found[plane].begin(), found[plane].end(), solution) !=
                    found[plane].end())
                    continue;
                found[plane].push_back(solution);
                if (pair_newest(plane)) return true;
            }
        }
    }
    return false;
}

}  // namespace ecc
