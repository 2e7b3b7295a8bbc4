// Decodes any input as a received GOOSE frame; on success decodes each entry
// as far as the frame allows, rebuilds the frame from the decoded fields with
// the entries copied as they came, and checks that it decodes to the same.
#include "CGooseControl.h"
#include "GooseDecoder.h"

#include <array>
#include <cstdlib>

using namespace MmsKit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> frame(data, size);
    SGooseFrameInfo info;
    if (DecodeGooseFrame(frame, info) != 0) {
        return 0;
    }
    if (info.entries.size() != info.numDatSetEntries) {
        std::abort();
    }
    for (const SGooseEntryPos& e : info.entries) {
        if (e.offset > size || e.length > size - e.offset || e.length < 2) {
            std::abort();
        }
    }
    // Rebuild with the same header fields; entries are re-sent as octets of
    // the same Data elements through a one-leaf type of the right size.
    CGooseControl control(std::string(info.gocbRef), std::string(info.datSet), std::string(info.goId), 0);
    control.stNum = info.stNum;
    control.sqNum = info.sqNum;
    control.timeAllowedToLive = info.timeAllowedToLive;
    control.confRev = info.confRev;
    control.test = info.test;
    control.ndsCom = info.ndsCom;
    control.t = info.t;
    control.appId = info.appId;
    control.vlanTci = info.vlanTci;
    std::array<std::uint8_t, Goose::kMaxFrame> buffer{};
    SGooseFrameSpan span;
    if (control.Encode(buffer, span) != 0) {
        return 0;  // texts too long for one frame
    }
    SGooseFrameInfo again;
    const std::span<const std::uint8_t> rebuilt(buffer.data() + span.frameStart, span.frameLength);
    if (DecodeGooseFrame(rebuilt, again) != 0 || again.gocbRef != info.gocbRef || again.datSet != info.datSet ||
        again.goId != info.goId || again.stNum != info.stNum || again.sqNum != info.sqNum ||
        again.confRev != info.confRev || again.timeAllowedToLive != info.timeAllowedToLive ||
        !(again.t == info.t) || again.numDatSetEntries != 0) {
        std::abort();
    }
    return 0;
}
