// Frames from the station bus as "tGoSub" hands them over, to one
// subscription (destination 01-0C-CD-01-00-22, APPID 0x3022): decoding,
// acceptance rules, and the data block the values are copied into.
#include <cstdint>
#include <cstring>

#include "GooseSubscriber.h"
#include "InProcessHost.h"

namespace {
const MmsKit::SRuntimeElement kDbpos[] = {{MmsKit::RtTag::BitString, 1, 1, 2, 0, "stVal"}};
const MmsKit::SRuntimeElement kQuality[] = {{MmsKit::RtTag::BitString, 2, 2, 13, 0, "q"}};
bool Drop(std::uint8_t*, std::size_t) { return true; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    Host::BindInProcess();
    using namespace MMS::Goose;
    SetGoSubDataSender(&Drop);
    const std::uint8_t mac[6] = {0x01, 0x0C, 0xCD, 0x01, 0x00, 0x22};
    SGoSubInputSpec stVal{0, {}, 1, 2, 0, 1};
    SGoSubInputSpec q{1, {}, 1, 3, 0, 2};
    SGooseSubscription* s = iecGooseSubCreate(mac, "REMOTE/LLN0$GO$gcbPos", "REMOTE/LLN0$DS_Pos", "BAY2_POS", 3,
                                              {MmsKit::RtSpan(kDbpos), MmsKit::RtSpan(kQuality)}, {stVal, q}, 0x3022);
    if (s != nullptr) s->timeAllowedToLive = kGoStartTimeAllowedToLive;
    return s != nullptr;
  }();
  if (!ready || size > 1500) return 0;
  MMS::Goose::iecGooseSubReceive(data, size);
  return 0;
}
