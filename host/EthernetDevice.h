// Raw Ethernet devices of the host: "/eth0/0x88b8/Goose" on the Linux
// interface named in the host settings (SHostSettings::gooseInterface), as an
// AF_PACKET socket. Writes send whole frames (padded to 60 bytes); frames of
// the EtherType that arrive are handed to the module as SEthRxBuffer records
// on the device's receive queue ("/gooseRxMsgQ"), which the host creates at
// the first open; the module gives each buffer back with service 140.
// The link-state devices "/eth0/81" (the GOOSE interface's link; none
// without an interface) and "/eth1/81" (no interface here: never link) answer
// kEthLinkStatusGet and are exceptional for select after a link change.
// The ioctls and the record are in SysDefs.h (kEth...).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "CKernel.h"

namespace Host {

// Whether the name is a raw Ethernet device path ("/eth0/...", "/eth1/...").
bool IsEthernetDevicePath(const std::string& name);

// Opens a raw Ethernet device; null with the task's errno set when the host
// serves no such device (ENODEV) or the interface cannot be opened.
std::shared_ptr<CDescriptor> OpenEthernetDevice(const std::string& name);

// Service 140: gives a received buffer back; 0, or -1 (EINVAL) for a pointer
// that is no buffer the host handed out (or one given back already).
Word GiveBackEthernetBuffer(void* buffer);

// What the receive side of a device did so far (all devices together).
struct SEthernetCounters {
  std::uint64_t delivered = 0;      // frames put on the receive queue
  std::uint64_t droppedQueue = 0;   // the queue was full
  std::uint64_t droppedBuffers = 0; // the module held every buffer
  std::uint64_t droppedLength = 0;  // longer than kEthMaxFrameSize
  std::uint64_t sent = 0;           // frames written
};
SEthernetCounters EthernetCounters();
// Buffers handed out and not yet given back.
int EthernetBuffersHeld();

}  // namespace Host
