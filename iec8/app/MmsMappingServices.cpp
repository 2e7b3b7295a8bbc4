#include "MmsMappingServices.h"

#include "AcsiCalls.h"
#include "CStringIdConverter.h"

#include <memory>
#include <set>
#include <string>

namespace MMS {

void MmsAttachMappingServices(CMmsMapping& mapping, std::int32_t session, const COwnObjectWriter& writer,
                              int sgcbTimeoutMs)
{
    MmsAttachMappingServices(mapping, [session] { return session; }, writer, sgcbTimeoutMs);
}

void MmsAttachMappingServices(CMmsMapping& mapping, std::function<std::int32_t()> session,
                              const COwnObjectWriter& writer, int sgcbTimeoutMs, TOffloadWait offload)
{
    mapping.SetHealthWriter([w = COwnObjectWriter(writer)](const std::string& reference, std::int32_t stVal) mutable {
        return w.WriteStatusValues(reference, &stVal);
    });
    using TAnswer = CRespBufferPtr<IEC61850::CGetSGCBValuesResp>;
    auto apply = [&mapping](const IEC61850::tCompressedPath& sgcb, const TAnswer& answer) {
        if (answer && answer->GetServiceError() == 0 && answer->IsPositive())
            mapping.ApplySgcbValues(sgcb, *answer.Get());
    };
    // Blocks whose read waits in the offload task (touched on the polling task only).
    auto waiting = std::make_shared<std::set<std::string>>();
    mapping.SetSgcbRequester([session, sgcbTimeoutMs, offload, apply, waiting](const IEC61850::tCompressedPath& sgcb) {
        const std::int32_t sp = Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetSclStringId("SP");
        if (!offload) {
            apply(sgcb, AcsiGetSgcbValues(session(), sgcb, sp, sgcbTimeoutMs));
            return;
        }
        std::string key(reinterpret_cast<const char*>(sgcb.GetData()), sgcb.GetLength());
        if (!waiting->insert(key).second) return;
        auto answer = std::make_shared<TAnswer>();
        const std::int32_t id = session();
        offload([answer, id, sgcb, sp, sgcbTimeoutMs] { *answer = AcsiGetSgcbValues(id, sgcb, sp, sgcbTimeoutMs); },
                [answer, sgcb, key, apply, waiting] {
                    waiting->erase(key);
                    apply(sgcb, *answer);
                });
    });
}

}  // namespace MMS
