#include "CTcfNode.h"

#include <cstdio>

#include "CBaseDclHeader.h"
#include "CTcfDeviceInfo.h"
#include "CTcfGlobalTracePoint.h"
#include "CTcfHWComponents.h"
#include "CTcfStartConditions.h"
#include "CTcfStartPoint.h"
#include "CTcfStopConditions.h"
#include "CTcfStopPoint.h"
#include "CTcfTCF.h"
#include "CTcfTracePoint.h"
#include "CTofWriter.h"
#include "CTraceConfig.h"
#include "IoLib.h"
#include "Slots.h"
#include "XclError.h"

using namespace Orvanta::Korvelan::Scl;

namespace ServiceSystem {

namespace {
template <class TPoint>
void EnterPoints(const CNode* parent, CTraceConfig& config, uint32_t entry)
{
    for (int i = 0; i < parent->GetChildCount(); ++i) {
        const auto* point = dynamic_cast<const TPoint*>(parent->GetChildIfKindOf(TPoint::kClassId, i));
        if (point != nullptr)
            config.AddEntry(*point->GetValue(), entry);
    }
}
std::string Text(const SCL_STRING* s) { return s != nullptr ? *s : std::string(); }

// The document library's first report while this thread reads the file; the
// reports of other threads pass by untouched. Every report still reaches the
// hook that was installed before.
thread_local std::string* t_firstReport = nullptr;
TXclErrorCallback g_previousCallback = nullptr;

void KeepFirstReport(const std::string& message, const std::string& place, std::uint32_t code, const CNode* location,
                     std::int64_t data, std::uint32_t passThrough)
{
    if (t_firstReport != nullptr && t_firstReport->empty())
        *t_firstReport = message;
    if (g_previousCallback != nullptr)
        g_previousCallback(message, place, code, location, data, passThrough);
}
} // namespace

std::string CTcfNode::WhyUnreadable(const std::string& readerReport) const
{
    Platform::Abi::SStat info{};
    if (Platform::stat(m_FileName.c_str(), &info) != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "it cannot be found (errno 0x%x)", static_cast<unsigned>(Platform::errnoGet()));
        return text;
    }
    if (info.isDirectory != 0)
        return "it is a directory";
    if (info.size == 0)
        return "it is empty";
    std::string reason = "it is not a readable Dcl document (" + std::to_string(info.size) + " bytes)";
    if (!readerReport.empty())
        reason += ": " + readerReport.substr(0, 120);
    return reason;
}

int CTcfNode::ReadConfig(CTofWriter& writer, CTraceConfig& config)
{
    if (!config.IsValid())
        return 5;
    config.Reset();
    m_Failure.clear();
    if (!m_Loaded) {
        std::string report;
        t_firstReport = &report;
        g_previousCallback = GetErrorCallback();
        SetErrorCallback(&KeepFirstReport);
        const tXclResult read = ReadDclFile(m_FileName);
        SetErrorCallback(g_previousCallback);
        t_firstReport = nullptr;
        if (read != 0) {
            m_Failure = m_FileName + ": " + WhyUnreadable(report);
            return 1;
        }
        m_Loaded = true;
    }
    const CTcfTCF* root = nullptr;
    for (int i = 0; i < GetChildCount() && root == nullptr; ++i)
        root = dynamic_cast<const CTcfTCF*>(GetChildIfKindOf(CTcfTCF::kClassId, i));
    if (root == nullptr || root->GetBaseDclHeader() == nullptr) {
        m_Failure = m_FileName + (root == nullptr ? ": it has no tcf:TCF root element"
                                                  : ": its tcf:TCF has no base:DclHeader");
        return 2;
    }

    if (const CTcfDeviceInfo* info = root->GetDeviceInfo())
        writer.SetDeviceInfo(Text(info->GetDeviceName()), Text(info->GetDeviceType()), Text(info->GetDeviceId()));

    const CTcfHWComponents* component = root->FindHWComponents(writer.GetComponentName());
    if (component == nullptr)
        return -1;
    writer.SetFunctionInfo(*component->GetFuncInfo());
    if (*component->GetMaxSizeTOF() != 0)
        writer.SetMaxSize(*component->GetMaxSizeTOF());

    if (const CTcfStartConditions* start = component->GetStartConditions()) {
        config.SetStartTime(*start->GetStartTime());
        config.SetStartAfterReboot(*start->GetStartAfterReboot());
        EnterPoints<CTcfStartPoint>(start, config, eEntryStartPoint);
    }
    if (const CTcfStopConditions* stop = component->GetStopConditions()) {
        config.SetStopTime(*stop->GetStopTime());
        config.SetDuration(*stop->GetDuration());
        EnterPoints<CTcfStopPoint>(stop, config, eEntryStopPoint);
    }
    EnterPoints<CTcfTracePoint>(component, config, eEntryTraced);
    EnterPoints<CTcfGlobalTracePoint>(root, config, eEntryTraced);
    return 0;
}

} // namespace ServiceSystem
