// The GOOSE Ethernet port: the raw device "/eth0/0x88b8/Goose", the queue
// "/gooseRxMsgQ" on which the driver delivers received frames (one pointer
// to an SEthRxBuffer per 4-byte message; every buffer goes back through
// HostFreeBuffer), the module's own MAC address and the multicast filter.
// Opened once by the GOOSE start; written by the channel task and "tGoPub",
// read only by "tGoSub".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace MMS::Goose {

inline constexpr int kSnetReadError = 13571;
inline constexpr int kSnetSendError = 13570;
inline constexpr int kSnetSendAttempts = 6;

// 0 when the device, the queue and the own MAC address are there, else 1.
int clnp_snet_init(void* ignored);
// Closes the device; 0.
int clnp_snet_close();
// Waits for the next frame and hands it (destination MAC first) to the
// decoder while the buffer is held; the decoder's result (0 or not), or
// kSnetReadError. The buffer is given back in every case.
using TFrameDecoder = std::function<int(const std::uint8_t* frame, std::size_t length)>;
int clnp_snet_read(const TFrameDecoder& decoder);
// 0 when one of up to six writes (1 ms apart) took the whole frame (a frame
// shorter than 60 bytes goes out as 60), else kSnetSendError.
int clnp_snet_send_frame(const std::uint8_t* frame, std::size_t length);
// Adds a multicast address to the receive filter: 0, non-zero on failure.
int GooseAddMulticast(const std::uint8_t (&mac)[6]);
// Receives every multicast frame (the fallback when the filter is full): 0 or non-zero.
int GooseAllMulticast();

// The link-state devices of the two Ethernet ports, which the MMS main task
// opens (non-blocking) and watches.
inline constexpr const char* kGooseLinkDevices[2] = {"/eth0/81", "/eth1/81"};
// Reads both ports' link state from their devices (-1: not open): link 1
// when either port has link, valid 1 when both reads succeeded (else both
// 0). 1 when link differs from the value of the previous call, else 0.
std::uint8_t GooseLinkState(int eth0, int eth1, std::uint8_t& link, std::uint8_t& valid);

// The module's own MAC address, read by clnp_snet_init.
const std::uint8_t (&GooseOwnMac())[6];
bool GoosePortOpen();

}  // namespace MMS::Goose
