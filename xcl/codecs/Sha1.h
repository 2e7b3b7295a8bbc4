// SHA-1 as FIPS 180-1 defines it, over a context.
#pragma once
#include <cstddef>
#include <cstdint>

namespace Orvanta::Korvelan::Scl {

struct tSha1Context {
    std::uint32_t state[5];
    std::uint8_t block[64];
    std::int32_t count;  // bytes hashed so far
};

void Sha1Init(tSha1Context* context);
void Sha1Update(tSha1Context* context, const void* data, std::size_t length);
void Sha1ProcessBlock(tSha1Context* context, const std::uint8_t* block);
void Sha1Final(tSha1Context* context, std::uint8_t digest[20]);

// The compression function over whole 64-byte blocks in plain C++; the
// functions above use the processor's SHA extensions instead where it has them.
void Sha1PortableBlocks(std::uint32_t state[5], const std::uint8_t* blocks, std::size_t count);

}  // namespace Orvanta::Korvelan::Scl
