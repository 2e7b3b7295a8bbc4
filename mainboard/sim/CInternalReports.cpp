#include "CInternalReports.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "CAcsiServer.h"
#include "CControlBlocks.h"
#include "CDTT_Quality.h"
#include "CDTT_ValueContainer.h"
#include "CEntry.h"
#include "CNumIdPath.h"
#include "CStringIdConverter.h"
#include "DttRecords.h"
#include "SimBodies.h"

using namespace Orvanta::Korvelan::Scl;
using namespace FirmwareBase;

namespace MainBoard {
namespace {

constexpr uint16_t kReportServiceCode = 62;

// The data object's path, then one element per component below it; each
// path on the way is offered to step (which may stop the walk with false).
template <class F>
CNumIdPath WalkReference(const SDataAttribute& a, F&& step)
{
    CNumIdPath path(a.objectPath.c_str());
    if (!step(path)) return path;
    std::istringstream parts(a.relative);
    for (std::string name; std::getline(parts, name, '.');) {
        // An array element "har[2]": the name with the index, the index as
        // the string id of its decimal text.
        const size_t open = name.find('[');
        if (open != std::string::npos && name.back() == ']') {
            const int32_t ids[2] = {
                CStringIdConverter::GetInstance()->GetSclStringIdFromString(name.substr(0, open)),
                CStringIdConverter::GetInstance()->GetSclStringId(name.substr(open + 1, name.size() - open - 2).c_str())};
            path.AppendElement(tNumIdPathElement::StringIds(ids, 2));
            continue;
        }
        const int32_t id = CStringIdConverter::GetInstance()->GetSclStringIdFromString(name);
        path.AppendElement(tNumIdPathElement::StringIds(&id, 1));
        if (!step(path)) break;
    }
    return path;
}

tCompressedPath ReferenceOf(const SDataAttribute& a)
{
    return WalkReference(a, [](const CNumIdPath&) { return true; }).GetCompressedPath();
}

}  // namespace

uint32_t CInternalReports::DttTypeOf(const std::string& bType)
{
    static const struct {
        const char* name;
        uint32_t type;
    } types[] = {{"BOOLEAN", DTT_BOOLEAN},     {"INT8", DTT_INT8},       {"INT8U", DTT_INT8U},
                 {"INT16", DTT_INT16},         {"INT16U", DTT_INT16U},   {"INT24", DTT_INT24},
                 {"INT24U", DTT_INT24U},       {"ObjRef", DTT_OBJREF},   {"EntryTime", DTT_ENTRY_TIME},
                 {"INT32", DTT_INT32},         {"INT32U", DTT_INT32U},   {"INT64", DTT_INT64},
                 {"FLOAT32", DTT_FLOAT32},     {"Enum", DTT_ENUM},       {"Dbpos", DTT_DBPOS},
                 {"Tcmd", DTT_TCMD},           {"Check", DTT_CHECK},     {"Octet64", DTT_OCTET64},
                 {"VisString64", DTT_VISSTRING64}, {"VisString129", DTT_VISSTRING129},
                 {"VisString255", DTT_VISSTRING255}, {"Unicode255", DTT_UNICODE255},
                 {"Timestamp", DTT_TIMESTAMP}, {"Quality", DTT_QUALITY}};
    for (const auto& t : types) {
        if (bType == t.name) return t.type;
    }
    return DTT_NONE;
}

namespace {

// The attribute's value as the container of its basic type holds it
// (little-endian numbers, texts cut to the field); null for a type no
// container carries.
IDTT_Container* ValueContainer(const CSclDevice& device, const SDataAttribute& a, const tCompressedPath& reference)
{
    const uint32_t type = CInternalReports::DttTypeOf(a.bType);
    const uint32_t size = type == DTT_NONE ? 0 : GetDttContainerValueSize(type);
    if (size == 0) return nullptr;
    std::vector<uint8_t> value(size, 0);
    auto putInt = [&](int64_t v) {
        for (uint32_t i = 0; i < size && i < 8; ++i) value[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
    };
    if (type == DTT_BOOLEAN) {
        value[0] = a.value == "true" ? 1 : 0;
    } else if (type == DTT_DBPOS) {
        value[0] = a.value == "off" ? 1 : a.value == "on" ? 2 : a.value == "bad-state" ? 3 : 0;
    } else if (type == DTT_FLOAT32) {
        const float f = static_cast<float>(std::strtod(a.value.c_str(), nullptr));
        std::memcpy(value.data(), &f, sizeof f < size ? sizeof f : size);
    } else if (type == DTT_QUALITY) {
        // The container takes a quality object.
        const CDTT_Quality quality(a.quality);
        return CreateDttContainer(reference, type, &quality);
    } else if (type == DTT_TIMESTAMP || type == DTT_ENTRY_TIME) {
        // One 64-bit word: seconds since 1970 in the high half, the 24-bit
        // fraction of a second above the time-quality byte in the low half.
        const uint64_t seconds = a.timeMs / 1000;
        const uint64_t fraction = ((a.timeMs % 1000) << 24) / 1000;
        putInt(static_cast<int64_t>((seconds << 32) | (fraction << 8)));
    } else if (type == DTT_OCTET64 || type == DTT_VISSTRING64 || type == DTT_VISSTRING129) {
        // A length byte, the characters and a terminating zero.
        const size_t n = std::min(a.value.size(), size_t{size} - 2);
        value[0] = static_cast<uint8_t>(n);
        std::memcpy(value.data() + 1, a.value.data(), n);
    } else if (type == DTT_VISSTRING255) {
        // The text's string id.
        putInt(CStringIdConverter::GetInstance()->GetSclStringId(a.value.c_str()));
    } else if (type == DTT_UNICODE255) {
        std::memcpy(value.data(), a.value.data(), a.value.size() < size - 1 ? a.value.size() : size - 1);
    } else if (type == DTT_ENUM) {
        int32_t ord = 0;
        device.EnumOrd(a.enumType, a.value, ord);
        putInt(ord);
    } else if (type == DTT_OBJREF) {
        // A compressed object path; the board's model holds references as
        // text, so it reports the empty reference.
    } else {
        putInt(std::llround(std::strtod(a.value.c_str(), nullptr)));
    }
    return CreateDttContainer(reference, type, value.data());
}

}  // namespace

CInternalReports::CInternalReports(CAcsiServer& server, CSclDevice& device, std::mutex& modelLock, TPrinter printer)
    : m_Server(server), m_Device(device), m_ModelLock(modelLock), m_Printer(std::move(printer))
{
    for (const auto& r : CConfigPublisher::InternalReports()) {
        SRcb rcb;
        rcb.name = r.name;
        rcb.fcs = r.fcs;
        rcb.path = PathBytes(CNumIdPath(r.path).GetCompressedPath());
        m_Rcbs.push_back(rcb);
    }
}

FirmwareBase::IDTT_Container* CInternalReports::ValueOf(const CSclDevice& device, const SDataAttribute& attribute)
{
    return ValueContainer(device, attribute, ReferenceOf(attribute));
}

std::vector<uint8_t> CInternalReports::DataReference(const SDataAttribute& attribute)
{
    return PathBytes(ReferenceOf(attribute));
}

bool CInternalReports::Holds(const std::vector<uint8_t>& reference, const SDataAttribute& attribute)
{
    bool held = false;
    WalkReference(attribute, [&](const CNumIdPath& path) {
        held = PathBytes(path.GetCompressedPath()) == reference;
        return !held;
    });
    return held;
}

bool CInternalReports::ValueText(const std::string& bType, const uint8_t* data, uint32_t size, std::string& text)
{
    const uint32_t type = DttTypeOf(bType);
    if (data == nullptr || size == 0 || type == DTT_NONE || type == DTT_TIMESTAMP || type == DTT_QUALITY ||
        type == DTT_ENTRY_TIME || type == DTT_OBJREF)
        return false;
    if (type == DTT_BOOLEAN) {
        text = data[0] != 0 ? "true" : "false";
    } else if (type == DTT_DBPOS) {
        static const char* const positions[] = {"intermediate-state", "off", "on", "bad-state"};
        text = positions[data[0] & 3];
    } else if (type == DTT_FLOAT32 && size >= 4) {
        float f = 0;
        std::memcpy(&f, data, 4);
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(f));
        text = buffer;
    } else if (type == DTT_OCTET64 || type == DTT_VISSTRING64 || type == DTT_VISSTRING129) {
        // A length byte, then the characters: a length past the field is no text.
        if (data[0] > size - 1) return false;
        text.assign(reinterpret_cast<const char*>(data + 1), ::strnlen(reinterpret_cast<const char*>(data + 1), data[0]));
    } else if (type == DTT_VISSTRING255) {
        // The text's string id: an id nobody registered is no text.
        if (size < 4) return false;
        int32_t id = 0;
        std::memcpy(&id, data, 4);
        const char* known = id != 0 ? CStringIdConverter::GetInstance()->GetBufferFromStringId(id) : "";
        if (known == nullptr) return false;
        text = known;
    } else if (type == DTT_UNICODE255) {
        text.assign(reinterpret_cast<const char*>(data), ::strnlen(reinterpret_cast<const char*>(data), size));
    } else {
        const bool isSigned = type == DTT_INT8 || type == DTT_INT16 || type == DTT_INT32 || type == DTT_INT64 ||
                              type == DTT_ENUM;
        const uint32_t n = size < 8 ? size : 8;
        uint64_t v = 0;
        for (uint32_t i = 0; i < n; ++i) v |= uint64_t{data[i]} << (8 * i);
        if (isSigned && n < 8 && (v >> (8 * n - 1)) != 0) v |= ~uint64_t{0} << (8 * n);
        text = isSigned ? std::to_string(static_cast<int64_t>(v)) : std::to_string(v);
    }
    return true;
}

std::string CInternalReports::ReportOfFc(const std::string& fc)
{
    for (const auto& r : CConfigPublisher::InternalReports()) {
        std::istringstream fcs(r.fcs);
        for (std::string f; fcs >> f;)
            if (f == fc) return r.name;
    }
    return {};
}

bool CInternalReports::OnSetUrcbValues(const std::vector<uint8_t>& telegram, std::string& name)
{
    if (telegram.size() < kAcsiHeaderSize) return false;
    IEC61850::CSetRCBValuesReq request;
    int position = static_cast<int>(kAcsiHeaderSize);
    if (request.Read(telegram.data(), static_cast<int>(telegram.size()), &position) != 0) return false;
    const std::vector<uint8_t> reference = PathBytes(request.GetObjectReference());
    std::lock_guard<std::mutex> lock(m_Lock);
    for (SRcb& rcb : m_Rcbs) {
        if (rcb.path != reference) continue;
        name = rcb.name;
        if ((request.GetPresenceMask() & IEC61850::CXRCBBase::kRptEnaPresent) != 0) {
            rcb.enabled = request.GetRptEna();
            rcb.seq = 0;
        }
        if (request.GetRptClientId() != 0) rcb.clientId = request.GetRptClientId();
        if (request.GetGI()) {
            rcb.giDue = true;
            ++rcb.giRequests;
        }
        return true;
    }
    return false;
}

void CInternalReports::Poll()
{
    std::lock_guard<std::mutex> modelLock(m_ModelLock);
    std::lock_guard<std::mutex> lock(m_Lock);
    for (SRcb& rcb : m_Rcbs) {
        if (!rcb.giDue || !rcb.enabled) continue;
        rcb.giDue = false;
        std::vector<const SDataAttribute*> data;
        for (const SDataAttribute& a : m_Device.Attributes()) {
            if (ReportOfFc(a.fc) == rcb.name) data.push_back(&a);
        }
        // The module takes a report without data for no general
        // interrogation, so that GI would never end: a device without data
        // of this report's constraints gets one attribute of the device, at
        // its current value, in it.
        if (data.empty() && !m_Device.Attributes().empty()) {
            data.push_back(&m_Device.Attributes().front());
            m_Printer("general interrogation " + rcb.name + ": the device has no data of its constraints; it carries " +
                      data.front()->reference + " so that the interrogation ends");
        }
        Send(rcb, data, true);
    }
}

uint32_t CInternalReports::GiRequests(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (const SRcb& rcb : m_Rcbs)
        if (rcb.name == name) return rcb.giRequests;
    return 0;
}

void CInternalReports::ReportChange(const SDataAttribute& attribute) { ReportChanges({&attribute}); }

void CInternalReports::ReportChanges(const std::vector<const SDataAttribute*>& attributes)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (SRcb& rcb : m_Rcbs) {
        if (!rcb.enabled) continue;
        std::vector<const SDataAttribute*> data;
        for (const SDataAttribute* a : attributes) {
            if (a != nullptr && ReportOfFc(a->fc) == rcb.name) data.push_back(a);
        }
        if (!data.empty()) Send(rcb, data, false);
    }
}

void CInternalReports::Send(SRcb& rcb, const std::vector<const SDataAttribute*>& data, bool gi)
{
    // The values first: an attribute whose basic type has no value
    // container is not sent, and the segments are numbered by what is sent
    // (SubSeqNum = 1 + the values of the earlier segments), so the module
    // sees no gap.
    std::vector<std::pair<tCompressedPath, IDTT_Container*>> values;
    std::vector<const SDataAttribute*> sentAttributes;  // beside values: whose value each is
    size_t skipped = 0;
    for (const SDataAttribute* a : data) {
        const tCompressedPath reference = ReferenceOf(*a);
        IDTT_Container* value = ValueContainer(m_Device, *a, reference);
        if (value == nullptr) {
            ++skipped;
            continue;
        }
        // The value's functional constraint chooses its mapping entry in
        // the module.
        value->SetFc(static_cast<uint32_t>(CStringIdConverter::GetInstance()->GetSclStringIdFromString(a->fc)));
        values.emplace_back(reference, value);
        sentAttributes.push_back(a);
    }
    if (values.empty()) {
        // Nothing of it has a value: the report would carry no data.
        m_Printer(std::string(gi ? "general interrogation " : "report ") + rcb.name + ": none of " +
                  std::to_string(data.size()) + " data has a value to send");
        if (!gi) return;
        // A GI must still end: the first attribute of the device with a
        // value carries it.
        for (const SDataAttribute& a : m_Device.Attributes()) {
            const tCompressedPath reference = ReferenceOf(a);
            IDTT_Container* value = ValueContainer(m_Device, a, reference);
            if (value == nullptr) continue;
            value->SetFc(static_cast<uint32_t>(CStringIdConverter::GetInstance()->GetSclStringIdFromString(a.fc)));
            values.emplace_back(reference, value);
            sentAttributes.push_back(&a);
            break;
        }
        if (values.empty()) return;
    }
    ++rcb.seq;
    const IEC61850::SFlagWord16 w{
        static_cast<uint16_t>(IEC61850::SFlagWord16::kSequence | IEC61850::SFlagWord16::kReasonCode |
                              IEC61850::SFlagWord16::kDataReference)};
    size_t sent = 0, segments = 0;
    bool ok = true;
    do {
        IEC61850::EntryContainer report;
        report.SetRptID(rcb.name.c_str());
        report.SetOptFlds(w);
        report.SetRptClientId(rcb.clientId);
        report.GetRptSeqInfo()->m_SeqNum = rcb.seq;
        report.GetRptSeqInfo()->m_SubSeqNum = static_cast<uint16_t>(sent + 1);
        const size_t end = std::min(values.size(), sent + kDataPerSegment);
        report.GetRptSeqInfo()->m_MoreSegmentsFollow = end < values.size() ? 1 : 0;
        for (size_t i = sent; i < end; ++i) {
            auto entry = std::make_unique<IEC61850::CEntryData>();
            entry->SetDataReference(values[i].first);
            if (gi) entry->GetReasonCode()->SetGi(1);
            else if (sentAttributes[i]->bType == "Quality") entry->GetReasonCode()->SetQchg(1);
            else entry->GetReasonCode()->SetDchg(1);
            entry->SetValue(values[i].second);
            values[i].second = nullptr;  // the entry owns it now
            if (report.GetReportEntry().AddEntryData(entry.get())) entry.release();
        }
        sent = end;
        ++segments;
        const std::vector<uint8_t> body = SerialiseBody(report);
        if (body.empty()) {
            m_Printer("report " + rcb.name + " could not be written");
            ok = false;
        } else if (!m_Server.SendReport(kReportServiceCode, w.m_Value, rcb.path, body)) {
            m_Printer("report " + rcb.name + " not sent: no ComLink connection");
            ok = false;
        }
    } while (ok && sent < values.size());
    for (auto& v : values) delete v.second;  // those of segments never built
    if (!ok) return;
    if (!gi && m_Quiet) return;
    m_Printer(std::string(gi ? "general interrogation " : "report ") + rcb.name + " #" + std::to_string(rcb.seq) + ": " +
              std::to_string(sent) + " data in " + std::to_string(segments) + " segment(s)" +
              (skipped != 0 ? ", " + std::to_string(skipped) + " without a value container left out" : ""));
}

}  // namespace MainBoard
