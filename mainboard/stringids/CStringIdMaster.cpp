#include "CStringIdMaster.h"

#include <cstdio>

#include "CDocument.h"
#include "CMsgReader.h"
#include "CMsgWriter.h"
#include "XclBuiltinTables.h"
#include "tVariant.h"

using namespace Orvanta::Korvelan::Scl;

namespace MainBoard {

namespace {
// Element and attribute name ids of the string-id documents (sis namespace).
constexpr uint16_t kStringIds = 1189;
constexpr uint16_t kStringId = 1198;
constexpr uint16_t kCorrections = 1193;
constexpr uint16_t kCorrection = 1188;
constexpr uint16_t kDclHeader = 949;
constexpr uint16_t kAttrString = 1190;
constexpr uint16_t kAttrStrId = 1191;
constexpr uint16_t kAttrOriginal = 1194;
constexpr uint16_t kAttrCorrected = 1195;
constexpr uint16_t kAttrXmlLanguage = 470;
constexpr uint16_t kAttrMaxFixedMaster = 1196;
constexpr uint16_t kAttrToolName = 945;
constexpr int32_t kStrIdDcl = 2035;
constexpr int32_t kStrIdDevice = 144;
// Longest text a request may carry (the 16-bit length field's range).
constexpr size_t kMaxText = 65535;
} // namespace

CStringIdMaster::CStringIdMaster(int32_t masterMaxId, std::string overviewPath, std::string correctionPath)
    : m_OverviewPath(std::move(overviewPath)), m_CorrectionPath(std::move(correctionPath))
{
    SetMaxFixedId(masterMaxId);
}

void CStringIdMaster::SetMaxFixedId(int32_t masterMaxId)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    const int32_t last = XCL_LAST_BUILTIN_STRING_ID + XCL_ADDON_STRING_COUNT;
    m_MasterMax = masterMaxId < 1 ? 1 : (masterMaxId > last ? last : masterMaxId);
    m_FixedIds.clear();
    for (int32_t id = 2; id <= m_MasterMax; ++id)
        if (const char* text = FixedText(id))
            m_FixedIds.emplace(text, id);
}

void CStringIdMaster::Attach(CMainBoardComServer& server, uint8_t handlerType)
{
    server.SetHandler(handlerType, this);
}

const char* CStringIdMaster::FixedText(int32_t id) const
{
    if (id == 1)
        return "";
    if (id < 1 || id > m_MasterMax)
        return nullptr;
    if (id <= XCL_LAST_BUILTIN_STRING_ID)
        return g_XclBuiltinStrings[id];
    return g_XclAddOnStrings[id - XCL_FIRST_ADDON_STRING_ID];
}

int32_t CStringIdMaster::IdOf_Locked(const std::string& text)
{
    if (text.empty())
        return 1;
    if (auto f = m_FixedIds.find(text); f != m_FixedIds.end())
        return f->second;
    if (auto d = m_DynamicIds.find(text); d != m_DynamicIds.end())
        return d->second;
    const int32_t id = m_NextDynamic--;
    m_DynamicIds.emplace(text, id);
    m_DynamicTexts.emplace(id, text);
    return id;
}

int32_t CStringIdMaster::AddText(const std::string& text)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return IdOf_Locked(text);
}

int32_t CStringIdMaster::IdOf(const std::string& text) { return AddText(text); }

std::string CStringIdMaster::TextOf(int32_t id) const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    if (const char* text = FixedText(id))
        return text;
    auto d = m_DynamicTexts.find(id);
    return d != m_DynamicTexts.end() ? d->second : std::string();
}

std::vector<CStringIdMaster::SCorrection> CStringIdMaster::LastCorrections() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_LastCorrections;
}

bool CStringIdMaster::HandleRequest(uint8_t messageId, const std::vector<uint8_t>& body, uint8_t& answerId,
                                    std::vector<uint8_t>& answer)
{
    ComMessages::CMsgReader reader(body.data(), body.size());
    ComMessages::CMsgWriter writer;
    answerId = static_cast<uint8_t>(messageId + 1);
    int32_t number = 0;
    std::string text;
    switch (messageId) {
    case 1:   // text of an id
        if (!reader.ReadI32(number) || !reader.AtEnd())
            return false;
        writer.WriteString(TextOf(number));
        break;
    case 3:   // id of a text
        if (!reader.ReadString(text, kMaxText) || !reader.AtEnd())
            return false;
        writer.WriteI32(IdOf(text));
        break;
    case 5: {   // is the id valid
        if (!reader.ReadI32(number) || !reader.AtEnd())
            return false;
        bool valid = number == 0 || number == 1;
        if (!valid) {
            std::lock_guard<std::mutex> guard(m_Lock);
            valid = FixedText(number) != nullptr || m_DynamicTexts.count(number) != 0;
        }
        writer.WriteU8(valid ? 1 : 0);
        break;
    }
    case 7:   // highest master id
        if (!reader.ReadI32(number) || !reader.AtEnd())
            return false;
        writer.WriteI32(m_MasterMax);
        break;
    case 9:   // merge the module's overview
        if (!reader.ReadI32(number) || !reader.AtEnd())
            return false;
        writer.WriteI32(Merge(number));
        break;
    default:
        return false;
    }
    answer = writer.Bytes();
    return true;
}

int32_t CStringIdMaster::Merge(int32_t moduleMaxId)
{
    CDocument overview;
    if (overview.ReadDclFile(m_OverviewPath) != 0) {
        std::printf("string-id master: overview %s cannot be read\n", m_OverviewPath.c_str());
        return 0;
    }
    CNode* root = overview.GetRootElement();
    if (root == nullptr || root->GetNameId() != kStringIds) {
        std::printf("string-id master: %s is no string-id overview\n", m_OverviewPath.c_str());
        return 0;
    }
    std::vector<SCorrection> corrections;
    int32_t merged = 0;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        const int count = root->CountChildrenByNameId(kStringId);
        for (int i = 0; i < count; ++i) {
            CNode* entry = root->GetChildByNameId(kStringId, i);
            if (entry == nullptr)
                continue;
            const int32_t moduleId = *entry->GetAttribute(kAttrStrId).GetInt32();
            const std::string text = entry->GetAttribute(kAttrString).GetSclString();
            // Only the ids above the master's own table belong in the overview.
            if (text.empty() || moduleId <= m_MasterMax || moduleId > moduleMaxId) {
                std::printf("string-id master: overview entry %d (\"%s\") ignored\n", moduleId, text.c_str());
                continue;
            }
            ++merged;
            const int32_t masterId = IdOf_Locked(text);
            corrections.push_back({moduleId, masterId});
        }
        m_LastCorrections = corrections;
    }

    CDocument list;
    CNode* out = list.CreateElementChildByNameId(kCorrections, nullptr, -1, false);
    if (out == nullptr)
        return 0;
    out->SetAttributeValue(kAttrXmlLanguage, tVariant(kStrIdDcl, VT_STRING_ID), false, false);
    out->SetAttributeValue(kAttrMaxFixedMaster, tVariant(m_MasterMax, VT_INT32), false, false);
    if (CNode* header = out->CreateElementChildByNameId(kDclHeader, nullptr, -1, false))
        header->SetAttributeValue(kAttrToolName, tVariant(kStrIdDevice, VT_STRING_ID), false, false);
    for (const SCorrection& c : corrections) {
        CNode* node = out->CreateElementChildByNameId(kCorrection, nullptr, -1, false);
        if (node == nullptr)
            return 0;
        node->SetAttributeValue(kAttrOriginal, tVariant(c.original, VT_INT32), false, false);
        node->SetAttributeValue(kAttrCorrected, tVariant(c.corrected, VT_INT32), false, false);
    }
    if (list.WriteDclFile(m_CorrectionPath) != 0) {
        std::printf("string-id master: correction list %s cannot be written\n", m_CorrectionPath.c_str());
        return 0;
    }
    std::printf("string-id master: merged %d ids of the module (highest %d)\n", merged, moduleMaxId);
    return merged > 0 ? merged : 1;
}

void CStringIdMaster::OnMessage(CMainBoardComServer& server, const ComMessages::CComMessageHeader& header,
                                const std::vector<uint8_t>& body)
{
    uint8_t answerId = 0;
    std::vector<uint8_t> answer;
    if (header.m_TransactionSlot >= 0 || !HandleRequest(header.m_MessageId, body, answerId, answer)) {
        std::printf("string-id master: message %u (slot %d, %zu bytes) dropped\n",
                    static_cast<unsigned>(header.m_MessageId), static_cast<int>(header.m_TransactionSlot),
                    body.size());
        return;
    }
    server.SendRaw(header.m_HandlerType, answerId, static_cast<int8_t>(-header.m_TransactionSlot), answer);
}

} // namespace MainBoard
