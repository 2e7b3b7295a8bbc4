#include "Sha1.h"

#include <cstring>

namespace Orvanta::Korvelan::Scl {

namespace {
inline std::uint32_t Rol(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }
}  // namespace

void Sha1Init(tSha1Context* c)
{
    if (!c) return;
    c->state[0] = 0x67452301u;
    c->state[1] = 0xEFCDAB89u;
    c->state[2] = 0x98BADCFEu;
    c->state[3] = 0x10325476u;
    c->state[4] = 0xC3D2E1F0u;
    c->count = 0;
    std::memset(c->block, 0, sizeof c->block);
}

void Sha1ProcessBlock(tSha1Context* c, const std::uint8_t* block)
{
    if (!c || !block) return;
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
        w[i] = (std::uint32_t(block[4 * i]) << 24) | (std::uint32_t(block[4 * i + 1]) << 16) |
               (std::uint32_t(block[4 * i + 2]) << 8) | block[4 * i + 3];
    }
    for (int i = 16; i < 80; ++i) {
        w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    }
    std::uint32_t a = c->state[0], b = c->state[1], cc = c->state[2], d = c->state[3], e = c->state[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f, k;
        if (i < 20) {
            f = (b & cc) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ cc ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & cc) | (b & d) | (cc & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ cc ^ d;
            k = 0xCA62C1D6u;
        }
        std::uint32_t t = Rol(a, 5) + f + e + k + w[i];
        e = d;
        d = cc;
        cc = Rol(b, 30);
        b = a;
        a = t;
    }
    c->state[0] += a;
    c->state[1] += b;
    c->state[2] += cc;
    c->state[3] += d;
    c->state[4] += e;
}

void Sha1Update(tSha1Context* c, const void* data, std::size_t length)
{
    if (!c || !data || length == 0) return;
    const std::uint8_t* p = static_cast<const std::uint8_t*>(data);
    std::size_t used = static_cast<std::uint32_t>(c->count) % 64;
    c->count = static_cast<std::int32_t>(static_cast<std::uint32_t>(c->count) + static_cast<std::uint32_t>(length));
    if (used) {
        std::size_t take = 64 - used < length ? 64 - used : length;
        std::memcpy(c->block + used, p, take);
        p += take;
        length -= take;
        if (used + take < 64) return;
        Sha1ProcessBlock(c, c->block);
    }
    while (length >= 64) {
        Sha1ProcessBlock(c, p);
        p += 64;
        length -= 64;
    }
    if (length) std::memcpy(c->block, p, length);
}

void Sha1Final(tSha1Context* c, std::uint8_t digest[20])
{
    if (!c || !digest) return;
    std::uint32_t bits = static_cast<std::uint32_t>(c->count) << 3;
    std::size_t used = static_cast<std::uint32_t>(c->count) % 64;
    c->block[used++] = 0x80;
    if (used > 56) {
        std::memset(c->block + used, 0, 64 - used);
        Sha1ProcessBlock(c, c->block);
        used = 0;
    }
    std::memset(c->block + used, 0, 56 - used);
    c->block[56] = c->block[57] = c->block[58] = c->block[59] = 0;
    c->block[60] = static_cast<std::uint8_t>(bits >> 24);
    c->block[61] = static_cast<std::uint8_t>(bits >> 16);
    c->block[62] = static_cast<std::uint8_t>(bits >> 8);
    c->block[63] = static_cast<std::uint8_t>(bits);
    Sha1ProcessBlock(c, c->block);
    for (int i = 0; i < 5; ++i) {
        digest[4 * i] = static_cast<std::uint8_t>(c->state[i] >> 24);
        digest[4 * i + 1] = static_cast<std::uint8_t>(c->state[i] >> 16);
        digest[4 * i + 2] = static_cast<std::uint8_t>(c->state[i] >> 8);
        digest[4 * i + 3] = static_cast<std::uint8_t>(c->state[i]);
    }
}

}  // namespace Orvanta::Korvelan::Scl
