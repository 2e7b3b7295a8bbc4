#include "ModBaseAcsi.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "AcsiCalls.h"
#include "CDTT_Quality.h"
#include "CDTT_ValueContainer.h"
#include "CNumIdPath.h"
#include "CStringIdConverter.h"
#include "CUtcTimeStamp.h"
#include "DttRecords.h"

namespace KOR_COM::ModBase {

using Orvanta::Korvelan::Scl::CNumIdPath;
using Orvanta::Korvelan::Scl::CStringIdConverter;

EWriteOutcome WriteAttributes(std::int32_t session, const char* pathText, const char* fc, const SAttrValue* values,
                              int count, int timeoutMs, std::int32_t& serviceError) {
  serviceError = 0;
  if (pathText == nullptr || values == nullptr || count <= 0) return EWriteOutcome::kNoResponse;
  CStringIdConverter* ids = CStringIdConverter::GetInstance();
  const CNumIdPath object(pathText);
  IEC61850::CValueList list(static_cast<std::uint32_t>(count));
  for (int i = 0; i < count; ++i) {
    CNumIdPath path(pathText);
    const std::int32_t id = ids->GetSclStringId(values[i].attribute);
    path.AppendElement(Orvanta::Korvelan::Scl::tNumIdPathElement::StringIds(&id, 1));
    // The container takes as many bytes as its type's value holds.
    std::vector<std::uint8_t> held(std::max<std::size_t>(FirmwareBase::GetDttContainerValueSize(values[i].type), 8), 0);
    const void* value = values[i].value;
    if (values[i].type != FirmwareBase::DTT_QUALITY) {
      std::memcpy(held.data(), values[i].value, values[i].type == FirmwareBase::DTT_TIMESTAMP ? 8 : 4);
      value = held.data();
    }
    FirmwareBase::IDTT_Container* container =
        FirmwareBase::CreateDttContainer(path.GetCompressedPath(), values[i].type, value);
    if (container == nullptr) return EWriteOutcome::kNoResponse;
    if (!list.Add(container)) {
      delete container;
      return EWriteOutcome::kNoResponse;
    }
  }
  auto answer = AcsiSetDataValues(session, object.GetCompressedPath(), ids->GetSclStringId(fc), list, timeoutMs, 1);
  if (!answer) return EWriteOutcome::kNoResponse;
  serviceError = answer->GetServiceError();
  return answer->IsPositive() && serviceError == 0 ? EWriteOutcome::kAccepted : EWriteOutcome::kRefused;
}

EWriteOutcome WriteStatus(std::int32_t session, const char* pathText, const char* fc, std::uint32_t stValType,
                          const void* stVal, std::uint32_t quality, int timeoutMs, std::int32_t& serviceError) {
  FirmwareBase::CDTT_Quality q;
  q.SetValidity(quality & 0x3u);
  const std::uint64_t now = CUtcTimeStamp::Now().GetValue();
  const SAttrValue values[] = {{"stVal", stValType, stVal},
                               {"q", FirmwareBase::DTT_QUALITY, &q},
                               {"t", FirmwareBase::DTT_TIMESTAMP, &now}};
  return WriteAttributes(session, pathText, fc, values, 3, timeoutMs, serviceError);
}

}  // namespace KOR_COM::ModBase
