// Fixed sizes of the ComLink framing around the bodies, each the sum of its
// field widths (all integers least significant byte first).
#pragma once

namespace IEC61850::Telegram {

// Link header: u16 type, u16 connection handle, u32 + u32 time stamp (low
// half first), u32 key, u32 total length, u16 service code.
inline constexpr int kLinkHeaderSize = 2 + 2 + 8 + 4 + 4 + 2;
// ACSI header: the link header, u32 connection handle, i32 session id.
inline constexpr int kAcsiHeaderSize = kLinkHeaderSize + 4 + 4;
// Result-only answer: the ACSI header and one service-error byte.
inline constexpr int kResultOnlySize = kAcsiHeaderSize + 1;
// Connect request: the link header alone; the reply adds u16 handle, u8.
inline constexpr int kConnectRequestSize = kLinkHeaderSize;
inline constexpr int kConnectReplySize = kLinkHeaderSize + 2 + 1;
// GetFileStart: ACSI header, 64-byte name, u32 mode, callback, context and
// wait tokens, sequence number, result slot, u16 record number.
inline constexpr int kGetFileStartSize = kAcsiHeaderSize + 64 + 6 * 4 + 2;
// GetFileEnd: ACSI header, u32 context and wait tokens, u16 record number,
// u16 result slot, 257-byte name.
inline constexpr int kGetFileEndSize = kAcsiHeaderSize + 2 * 4 + 2 + 2 + 257;
// Telegram types 242 and 243 reply with types 539 and 540; a file-creation
// result (538) has two 257-byte-bounded names from offset 38.
inline constexpr int kFileNameSize = 257;

static_assert(kLinkHeaderSize == 22 && kAcsiHeaderSize == 30);
static_assert(kResultOnlySize == 31);
static_assert(kConnectRequestSize == 22 && kConnectReplySize == 25);
static_assert(kGetFileStartSize == 120 && kGetFileEndSize == 299);

}  // namespace IEC61850::Telegram
