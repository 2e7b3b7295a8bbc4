// Fuzz entry for the trace tunnel's message bodies: the first byte is the
// message id, the rest the body. A body that decodes is encoded again and
// must decode to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "CMsgReader.h"
#include "CMsgWriter.h"
#include "TraceTunnelMessages.h"

using namespace ComMessages;

namespace {
std::unique_ptr<CComMessage> Make(uint8_t id)
{
    const CComMessageHeader h(2, id);
    switch (id) {
    case eGetNodeReq: return std::make_unique<CGetNodeReqMsg>(h);
    case eGetNodeResp: return std::make_unique<CGetNodeRespMsg>(h);
    case eCopySubnodeResp: return std::make_unique<CCopySubnodeRespMsg>(h);
    case eCopyVarResp: return std::make_unique<CCopyVarRespMsg>(h);
    case eGetVarReq: return std::make_unique<CGetVarReqMsg>(h);
    case eGetVarResp: return std::make_unique<CGetVarRespMsg>(h);
    case eSetVarReq: return std::make_unique<CSetVarReqMsg>(h);
    case eSetVarResp: return std::make_unique<CSetVarRespMsg>(h);
    case eErrorText: return std::make_unique<CErrorTextMsg>(h);
    case eTraceCtrlReq: return std::make_unique<CTraceCtrlReqMsg>(h);
    case eTraceCtrlResp: return std::make_unique<CTraceCtrlRespMsg>(h);
    default: return std::make_unique<CEmptyReqMsg>(h);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    auto message = Make(data[0]);
    CMsgReader reader(data + 1, size - 1);
    if (!message->Read(reader) || !reader.AtEnd())
        return 0;
    CMsgWriter first;
    if (!message->Write(first) || first.Size() != message->GetSize())
        std::abort();
    auto again = Make(data[0]);
    CMsgReader back(first.Bytes().data(), first.Size());
    if (!again->Read(back) || !back.AtEnd())
        std::abort();
    CMsgWriter second;
    again->Write(second);
    if (second.Bytes() != first.Bytes())
        std::abort();
    return 0;
}
