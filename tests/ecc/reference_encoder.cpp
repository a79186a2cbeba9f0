#include "tests/ecc/reference_encoder.h"

#include <cstring>

namespace reference {
namespace {

// GF(2^8) with the field polynomial x^8+x^4+x^3+x^2+1, multiplied the way it
// is taught: shift and add, reducing whenever x^8 appears.
std::uint8_t gf_mul(std::uint8_t a, std::uint8_t b) {
    unsigned product = 0;
    unsigned shifted = a;
    for (int bit = 0; bit < 8; ++bit) {
        if (b & (1u << bit)) product ^= shifted;
        shifted <<= 1;
        if (shifted & 0x100) shifted ^= 0x11D;
    }
    return static_cast<std::uint8_t>(product);
}

std::uint8_t alpha_power(int k) {
    std::uint8_t value = 1;
    for (int i = 0; i < k; ++i) value = gf_mul(value, 2);
    return value;
}

// The 2340 bytes from the header on, as 1170 words; each word's two bytes
// belong to two separately coded planes.
std::uint8_t& symbol(std::uint8_t* sector, int word, int plane) {
    return sector[12 + 2 * word + plane];
}

// The word numbers of a P vector (Np = 0..42): 26 words, Mp = 0..25.
void p_vector(int np, int* words) {
    for (int mp = 0; mp < 26; ++mp) words[mp] = 43 * mp + np;
}

// The word numbers of a Q vector (Nq = 0..25): 45 words, Mq = 0..44.
void q_vector(int nq, int* words) {
    for (int mq = 0; mq < 43; ++mq) words[mq] = (44 * mq + 43 * nq) % 1118;
    words[43] = 43 * 26 + nq;
    words[44] = 44 * 26 + nq;
}

// H x V = 0 with H = [1 1 ... 1; alpha^(n-1) ... alpha 1].
struct Check {
    int n;
    std::uint8_t weight[45];
    explicit Check(int length) : n(length) {
        for (int i = 0; i < n; ++i) weight[i] = alpha_power(n - 1 - i);
    }
    bool holds(const std::uint8_t* sector, const int* words, int plane) const {
        std::uint8_t sum = 0;
        std::uint8_t weighted = 0;
        for (int i = 0; i < n; ++i) {
            std::uint8_t v = sector[12 + 2 * words[i] + plane];
            sum ^= v;
            weighted ^= gf_mul(weight[i], v);
        }
        return sum == 0 && weighted == 0;
    }
};

// The last two symbols of the vector are its parity: try every value of the
// first; the plain sum fixes the second; keep the one the weighted sum accepts.
void fill_parity(std::uint8_t* sector, const int* words, const Check& check, int plane) {
    int n = check.n;
    std::uint8_t data_sum = 0;
    for (int i = 0; i < n - 2; ++i) data_sum ^= symbol(sector, words[i], plane);
    for (int p0 = 0; p0 < 256; ++p0) {
        symbol(sector, words[n - 2], plane) = static_cast<std::uint8_t>(p0);
        symbol(sector, words[n - 1], plane) = static_cast<std::uint8_t>(data_sum ^ p0);
        if (check.holds(sector, words, plane)) return;
    }
}

// Visits every P vector, then every Q vector (whose words include the P
// parity), while `visit` returns true.
template <class Visit>
bool every_vector(Visit visit) {
    const Check p_check(26);
    const Check q_check(45);
    int words[45];
    for (int plane = 0; plane < 2; ++plane) {
        for (int np = 0; np < 43; ++np) {
            p_vector(np, words);
            if (!visit(words, p_check, plane)) return false;
        }
    }
    for (int plane = 0; plane < 2; ++plane) {
        for (int nq = 0; nq < 26; ++nq) {
            q_vector(nq, words);
            if (!visit(words, q_check, plane)) return false;
        }
    }
    return true;
}

}  // namespace

std::uint32_t edc(const std::uint8_t* data, std::size_t length) {
    // P(x) = x^32+x^31+x^16+x^15+x^4+x^3+x+1, bits least significant first,
    // so the register holds the polynomial's coefficients mirrored.
    const int exponents[] = {31, 16, 15, 4, 3, 1, 0};
    std::uint32_t mirrored = 0;
    for (int e : exponents) mirrored |= 1u << (31 - e);
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? mirrored : 0);
    }
    return crc;
}

void encode_mode1(std::uint8_t* sector) {
    std::uint32_t check = edc(sector, 2064);
    for (int i = 0; i < 4; ++i) sector[2064 + i] = static_cast<std::uint8_t>(check >> (8 * i));
    std::memset(sector + 2068, 0, 8);
    every_vector([&](const int* words, const Check& check, int plane) {
        fill_parity(sector, words, check, plane);
        return true;
    });
}

void encode_form1(std::uint8_t* sector) {
    std::uint8_t header[4];
    std::memcpy(header, sector + 12, 4);
    std::memset(sector + 12, 0, 4);
    std::uint32_t check = edc(sector + 16, 2056);
    for (int i = 0; i < 4; ++i) sector[2072 + i] = static_cast<std::uint8_t>(check >> (8 * i));
    every_vector([&](const int* words, const Check& check, int plane) {
        fill_parity(sector, words, check, plane);
        return true;
    });
    std::memcpy(sector + 12, header, 4);
}

void encode_form2(std::uint8_t* sector) {
    std::uint32_t check = edc(sector + 16, 2332);
    for (int i = 0; i < 4; ++i) sector[2348 + i] = static_cast<std::uint8_t>(check >> (8 * i));
}

bool codewords_hold(const std::uint8_t* sector) {
    return every_vector([&](const int* words, const Check& check, int plane) {
        return check.holds(sector, words, plane);
    });
}

}  // namespace reference
