#include "Sha1.h"

#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace Orvanta::Korvelan::Scl {

namespace {
inline std::uint32_t Rol(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }


#if defined(__x86_64__)
// The processor's SHA extensions: four rounds per instruction. The message
// schedule of round group g is built two groups ahead (msg1, xor, msg2).
__attribute__((target("sha,sse4.1"))) void ShaNiBlocks(std::uint32_t state[5], const std::uint8_t* data,
                                                         std::size_t blocks)
{
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abcdSave = abcd;
        const __m128i eSave = e0;
        __m128i msg[4];
        __m128i e1 = _mm_setzero_si128();
#pragma GCC unroll 20
        for (int g = 0; g < 20; ++g) {
            if (g < 4) {
                msg[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byteSwap);
            }
            const __m128i cur = msg[g % 4];
            __m128i e;
            if (g == 0) {
                e0 = _mm_add_epi32(e0, cur);
                e1 = abcd;
                e = e0;
            } else if (g % 2 == 1) {
                e1 = _mm_sha1nexte_epu32(e1, cur);
                e0 = abcd;
                e = e1;
            } else {
                e0 = _mm_sha1nexte_epu32(e0, cur);
                e1 = abcd;
                e = e0;
            }
            if (g >= 3 && g < 19) {
                msg[(g + 1) % 4] = _mm_sha1msg2_epu32(msg[(g + 1) % 4], cur);
            }
            switch (g / 5) {
            case 0: abcd = _mm_sha1rnds4_epu32(abcd, e, 0); break;
            case 1: abcd = _mm_sha1rnds4_epu32(abcd, e, 1); break;
            case 2: abcd = _mm_sha1rnds4_epu32(abcd, e, 2); break;
            default: abcd = _mm_sha1rnds4_epu32(abcd, e, 3); break;
            }
            if (g >= 1 && g < 17) {
                msg[(g + 3) % 4] = _mm_sha1msg1_epu32(msg[(g + 3) % 4], cur);
            }
            if (g >= 2 && g < 18) {
                msg[(g + 2) % 4] = _mm_xor_si128(msg[(g + 2) % 4], cur);
            }
        }
        e0 = _mm_sha1nexte_epu32(e0, eSave);
        abcd = _mm_add_epi32(abcd, abcdSave);
    }
    abcd = _mm_shuffle_epi32(abcd, 0x1B);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), abcd);
    state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}

bool HasShaExtensions()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 9)) || !(c & (1u << 19))) {
        return false;  // SSSE3 and SSE4.1
    }
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 29));
}

using TBlocks = void (*)(std::uint32_t*, const std::uint8_t*, std::size_t);
TBlocks SelectBlocks() { return HasShaExtensions() ? &ShaNiBlocks : &Sha1PortableBlocks; }
#else
using TBlocks = void (*)(std::uint32_t*, const std::uint8_t*, std::size_t);
TBlocks SelectBlocks() { return &Sha1PortableBlocks; }
#endif

const TBlocks g_blocks = SelectBlocks();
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

void Sha1PortableBlocks(std::uint32_t state[5], const std::uint8_t* block, std::size_t blocks)
{
    for (; blocks > 0; --blocks, block += 64) {
        std::uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            w[i] = (std::uint32_t(block[4 * i]) << 24) | (std::uint32_t(block[4 * i + 1]) << 16) |
                   (std::uint32_t(block[4 * i + 2]) << 8) | block[4 * i + 3];
        }
        for (int i = 16; i < 80; ++i) {
            w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        auto step = [&](std::uint32_t f, std::uint32_t k, std::uint32_t wi) {
            const std::uint32_t t = Rol(a, 5) + f + e + k + wi;
            e = d;
            d = c;
            c = Rol(b, 30);
            b = a;
            a = t;
        };
        for (int i = 0; i < 20; ++i) step((b & c) | (~b & d), 0x5A827999u, w[i]);
        for (int i = 20; i < 40; ++i) step(b ^ c ^ d, 0x6ED9EBA1u, w[i]);
        for (int i = 40; i < 60; ++i) step((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, w[i]);
        for (int i = 60; i < 80; ++i) step(b ^ c ^ d, 0xCA62C1D6u, w[i]);
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

void Sha1ProcessBlock(tSha1Context* c, const std::uint8_t* block)
{
    if (!c || !block) return;
    g_blocks(c->state, block, 1);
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
    if (length >= 64) {
        const std::size_t blocks = length / 64;
        g_blocks(c->state, p, blocks);
        p += 64 * blocks;
        length -= 64 * blocks;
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
