#include "CTcfNode.h"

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
} // namespace

int CTcfNode::ReadConfig(CTofWriter& writer, CTraceConfig& config)
{
    if (!config.IsValid())
        return 5;
    config.Reset();
    if (!m_Loaded) {
        if (ReadDclFile(m_FileName) != 0)
            return 1;
        m_Loaded = true;
    }
    const CTcfTCF* root = nullptr;
    for (int i = 0; i < GetChildCount() && root == nullptr; ++i)
        root = dynamic_cast<const CTcfTCF*>(GetChildIfKindOf(CTcfTCF::kClassId, i));
    if (root == nullptr || root->GetBaseDclHeader() == nullptr)
        return 2;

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
