#include "MmsMappingServices.h"

#include "AcsiCalls.h"
#include "CStringIdConverter.h"

namespace MMS {

void MmsAttachMappingServices(CMmsMapping& mapping, std::int32_t session, const COwnObjectWriter& writer,
                              int sgcbTimeoutMs)
{
    MmsAttachMappingServices(mapping, [session] { return session; }, writer, sgcbTimeoutMs);
}

void MmsAttachMappingServices(CMmsMapping& mapping, std::function<std::int32_t()> session,
                              const COwnObjectWriter& writer, int sgcbTimeoutMs)
{
    mapping.SetHealthWriter([w = COwnObjectWriter(writer)](const std::string& reference, std::int32_t stVal) mutable {
        return w.WriteStatusValues(reference, &stVal);
    });
    mapping.SetSgcbRequester([&mapping, session, sgcbTimeoutMs](const IEC61850::tCompressedPath& sgcb) {
        const std::int32_t sp = Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetSclStringId("SP");
        auto answer = AcsiGetSgcbValues(session(), sgcb, sp, sgcbTimeoutMs);
        if (answer && answer->GetServiceError() == 0 && answer->IsPositive())
            mapping.ApplySgcbValues(sgcb, *answer.Get());
    });
}

}  // namespace MMS
