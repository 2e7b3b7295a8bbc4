// Messages of the string-id channel as they arrive: the first byte picks the
// message id, the rest is the body. Each is decoded as the module reads an
// answer and as the main board's master reads a request; a decoded answer
// is encoded again and must give the same bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "CStringIdMaster.h"
#include "CStringIdMessages.h"
#include "InProcessHost.h"

using namespace SessionManager;

namespace {
std::unique_ptr<ComMessages::CComMessage> AnswerFor(uint8_t id)
{
    switch (id) {
    case eGetStrFromIdResp: return std::make_unique<CGetStrFromIdRespMsg>();
    case eGetIdFromStrResp: return std::make_unique<CGetIdFromStrRespMsg>();
    case eIsValidIdResp: return std::make_unique<CIsValidIdRespMsg>();
    case eGetMaxStrIdResp: return std::make_unique<CGetMaxStrIDFromRespMsg>();
    case eStartMergeResp: return std::make_unique<CStartMergeWithMasterRespMsg>();
    default: return nullptr;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool bound = (Host::BindInProcess(), true);
    (void)bound;
    if (size < 1)
        return 0;
    const uint8_t id = data[0];
    const std::vector<uint8_t> body(data + 1, data + size);

    if (auto answer = AnswerFor(id)) {
        ComMessages::CMsgReader reader(body.data(), body.size());
        if (answer->Read(reader) && reader.AtEnd()) {
            ComMessages::CMsgWriter header, again;
            if (!ComMessages::EncodeMessage(*answer, header, again) || again.Bytes() != body)
                __builtin_trap();
        }
    }
    // The master's merge reads files; the fuzzer feeds only the questions.
    if (id != eStartMergeReq) {
        static MainBoard::CStringIdMaster master(18380, "/tffs0/ramdisk/fuzz.ovw", "/tffs0/ramdisk/fuzz.cor");
        uint8_t answerId = 0;
        std::vector<uint8_t> reply;
        master.HandleRequest(id, body, answerId, reply);
    }
    return 0;
}
