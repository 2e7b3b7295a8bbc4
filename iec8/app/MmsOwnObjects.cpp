#include "MmsOwnObjects.h"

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

namespace MMS {

using Orvanta::Korvelan::Scl::CNumIdPath;
using Orvanta::Korvelan::Scl::CStringIdConverter;

int MmsReadOwnObjectSettings(const TAppSettings* settings, SOwnObjectSettings& out)
{
    if (settings == nullptr) return -1;
    for (const SAppSetting& s : *settings) {
        std::string* field = s.name == "Beh"      ? &out.beh
                             : s.name == "Mod"    ? &out.mod
                             : s.name == "Health" ? &out.health
                             : s.name == "NamPlt" ? &out.namPlt
                             : s.name == "ChLiv"  ? &out.chLiv
                                                  : nullptr;
        if (field != nullptr) *field = s.path;
    }
    return 0;
}

int COwnObjectWriter::WriteOwnValue(const std::string& objectReference, const char* attribute, const char* fc,
                                    std::uint32_t dttType, const void* value, std::size_t size)
{
    // The container takes as many bytes as its type's value holds (a
    // quality is handed over as its object).
    std::vector<std::uint8_t> held(std::max<std::size_t>(FirmwareBase::GetDttContainerValueSize(dttType), size), 0);
    if (size > 0) std::memcpy(held.data(), value, size);
    const std::int32_t session = m_open ? m_open(kSessionName, kSessionTimeoutMs) : 0;
    if (session == 0) return -1;
    CNumIdPath path(objectReference.c_str());
    const std::int32_t id = CStringIdConverter::GetInstance()->GetSclStringId(attribute);
    path.AppendElement(Orvanta::Korvelan::Scl::tNumIdPathElement::StringIds(&id, 1));
    const auto compressed = path.GetCompressedPath();
    int result = -1;
    IEC61850::CValueList values(1);
    FirmwareBase::IDTT_Container* container = FirmwareBase::CreateDttContainer(
        compressed, dttType, dttType == FirmwareBase::DTT_QUALITY ? value : held.data());
    if (container != nullptr && values.Add(container)) {
        auto answer = AcsiSetDataValues(session, compressed, CStringIdConverter::GetInstance()->GetSclStringId(fc),
                                        values, kCallTimeoutMs, 1);
        result = answer && answer->IsPositive() ? 0 : -1;
    } else {
        delete container;
    }
    if (m_close) m_close(session);
    return result;
}

int COwnObjectWriter::WriteStatusValues(const std::string& objectReference, const std::int32_t* stVal)
{
    if (stVal != nullptr) WriteOwnValue(objectReference, "stVal", "ST", FirmwareBase::DTT_ENUM, stVal, sizeof *stVal);
    FirmwareBase::CDTT_Quality good;
    good.SetValidity(0);
    WriteOwnValue(objectReference, "q", "ST", FirmwareBase::DTT_QUALITY, &good, 0);
    const std::uint64_t now = CUtcTimeStamp::Now().GetValue();
    return WriteOwnValue(objectReference, "t", "ST", FirmwareBase::DTT_TIMESTAMP, &now, sizeof now);
}

int COwnObjectWriter::WriteOwnObjects(const SOwnObjectSettings& settings)
{
    const std::uint32_t swRev =
        static_cast<std::uint32_t>(CStringIdConverter::GetInstance()->GetSclStringId("1.11.01"));
    // Written even without NamPlt, as the main board expects.
    WriteOwnValue(settings.namPlt, "swRev", "DC", FirmwareBase::DTT_VISSTRING255, &swRev, sizeof swRev);
    const std::int32_t on = 1;
    int result = -1;
    for (const std::string* object : {&settings.beh, &settings.mod, &settings.health})
        result = object->empty() ? -1 : WriteStatusValues(*object, &on);
    return result;
}

}  // namespace MMS
