// String-id synchronisation with the main board: the id overview written for
// the main board and the correction list read back.
#include <cstdio>
#include <cstring>

#include "CDocument.h"
#include "CNameIdConverter.h"
#include "CParserController.h"
#include "CStringIdConverter.h"
#include "XclBuiltinTables.h"
#include "XclStringIds.h"

namespace Orvanta::Korvelan::Scl {

namespace {
constexpr const char* PLACE_SYNC = "Orvanta::Korvelan::Scl::CStringIdConverter::SynchronizeWithMaster";
constexpr std::uint16_t NAME_STRING_IDS = 1189;
constexpr std::uint16_t NAME_STRING_ID = 1198;
constexpr std::uint16_t NAME_DCL_HEADER = 949;
constexpr std::uint16_t NAME_CORRECTION = 1188;
constexpr std::uint16_t ATTR_XML_LANGUAGE = 470;
constexpr std::uint16_t ATTR_XML_LANGUAGE_VERSION = 471;
constexpr std::uint16_t ATTR_SCHEMA_LOCATION = 4;
constexpr std::uint16_t ATTR_XMLNS_XSI = 3;
constexpr std::uint16_t ATTR_TOOL_NAME = 945;
constexpr std::uint16_t ATTR_TOOL_VERSION = 946;
constexpr std::uint16_t ATTR_STRING = 1190;
constexpr std::uint16_t ATTR_STR_ID = 1191;
constexpr std::uint16_t ATTR_ORIGINAL = 1194;
constexpr std::uint16_t ATTR_CORRECTED = 1195;

std::string WithPath(const char* format, const char* shortText, const char* path)
{
    if (std::strlen(path) > 255) {
        return shortText;
    }
    char buf[400];
    std::snprintf(buf, sizeof buf, format, path);
    return buf;
}
}  // namespace

int CStringIdConverter::SynchronizeWithMasterCallback(const char* overviewPath, const char* correctionPath, void*)
{
    if (CStringIdConverter* conv = GetInstance()) {
        conv->SynchronizeWithMaster(overviewPath, correctionPath);
    }
    return 0;
}

std::uint32_t CStringIdConverter::WriteStringIds(const char* path, std::int32_t firstId)
{
    if (!path) {
        return 1;
    }
    CDocument doc;
    CNode* root = doc.CreateElementChildByNameId(NAME_STRING_IDS, nullptr, -1, false);
    if (!root) {
        return 2;
    }
    const std::string sisUri = CParserController::GetNamespaceUri("sis");
    root->SetAttributeValue(ATTR_XML_LANGUAGE, tVariant(static_cast<std::int32_t>(StrId::DCL), VT_STRING_ID), false, false);
    root->SetAttributeValue(ATTR_XML_LANGUAGE_VERSION, tVariant(GetXclToolVersion(), VT_SCL_VERSION), false, false);
    root->SetAttribute(ATTR_SCHEMA_LOCATION, sisUri + " KOR5_SIS.xsd", false);
    CNameIdConverter* names = CNameIdConverter::GetInstance();
    if (names) {
        root->SetAttribute(names->GetNewNameId("xmlns:sis"), sisUri, false);
    }
    root->SetAttribute(ATTR_XMLNS_XSI, CParserController::XSI_NAMESPACE_URI, false);
    CNode* header = root->CreateElementChildByNameId(NAME_DCL_HEADER, nullptr, -1, false);
    if (!header) {
        return 2;
    }
    header->SetAttributeValue(ATTR_TOOL_NAME, tVariant(static_cast<std::int32_t>(StrId::Device), VT_STRING_ID), false, false);
    header->SetAttributeValue(ATTR_TOOL_VERSION, tVariant(std::uint32_t(4711), VT_SCL_VERSION), false, false);
    const std::int32_t last = GetMaxStringId();
    for (std::int32_t id = firstId < 1 ? 1 : firstId; id <= last; ++id) {
        CNode* entry = root->CreateElementChildByNameId(NAME_STRING_ID, nullptr, -1, false);
        if (!entry) {
            return 2;
        }
        const char* text = GetFixedString(id);
        entry->SetAttributeValue(ATTR_STRING, tVariant(std::string(text ? text : "")), false, false);
        entry->SetAttributeValue(ATTR_STR_ID, tVariant(id, VT_INT32), false, false);
    }
    return doc.WriteDclFile(path, true);
}

void CStringIdConverter::SynchronizeWithMaster(const char* overviewPath, const char* correctionPath)
{
    if (!overviewPath || !correctionPath || !m_pfnRequestCorrections || !m_pfnGetMasterMaxId) {
        return;
    }
    const std::int32_t masterMax = m_pfnGetMasterMaxId();
    const std::int32_t ownMax = GetMaxStringId();
    if (masterMax >= ownMax) {
        return;
    }
    if (WriteStringIds(overviewPath, masterMax + 1) != 0) {
        XclReportError(WithPath("StringID overview \"%s\" can't be written.", "StringID overview can't be written.", overviewPath),
                       PLACE_SYNC, 1);
        return;
    }
    if (m_pfnRequestCorrections(ownMax) < 1) {
        return;
    }
    CDocument doc;
    if (doc.ReadDclFile(correctionPath) != 0) {
        XclReportError(WithPath("StringID correction list \"%s\" can't be read.", "StringID correction list can't be read.",
                                correctionPath),
                       PLACE_SYNC, 1);
        return;
    }
    CNode* root = doc.GetRootElement();
    if (!root || root->GetNameId() != 1193) {
        XclReportError(WithPath("StringID correction list \"%s\" is null.", "StringID correction list is null.", correctionPath),
                       PLACE_SYNC, 1);
        return;
    }
    const int count = root->CountChildrenByNameId(NAME_CORRECTION);
    for (int i = 0; i < count; ++i) {
        CNode* c = root->GetChildByNameId(NAME_CORRECTION, i);
        if (!c) {
            XclReportError("SisStringIDCorrection index " + std::to_string(i) + " is NULL", PLACE_SYNC, 1);
            continue;
        }
        const std::int32_t oldId = *c->GetAttribute(ATTR_ORIGINAL).GetInt32();
        const std::int32_t newId = *c->GetAttribute(ATTR_CORRECTED).GetInt32();
        if (oldId == newId) {
            continue;
        }
        const char* text = GetFixedString(oldId);
        // A correction may only move a text to an id that no other text holds:
        // a fixed id, a registered id or a dynamic id of another text would make
        // two texts share one id.
        bool free = text != nullptr && newId != 0 && !(newId >= 1 && newId <= GetMaxStringId());
        if (free) {
            std::lock_guard<std::mutex> guard(m_lock);
            auto d = m_dynamicTextsById.find(newId);
            auto r = m_registeredTextsById.find(newId);
            auto f = m_localIdsByFileId.find(newId);
            free = (d == m_dynamicTextsById.end() || std::strcmp(d->second, text) == 0) &&
                   (r == m_registeredTextsById.end() || std::strcmp(r->second, text) == 0) &&
                   f == m_localIdsByFileId.end();
            if (free && newId < 0 && !m_pfnGetStringFromId) {
                free = static_cast<std::size_t>(-(static_cast<std::int64_t>(newId) + 1)) >= m_localTexts.size();
            }
        }
        if (free && SetFixedStringId(oldId, newId)) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_dynamicIdsByText[text] = newId;
            m_dynamicTextsById[newId] = text;
        } else {
            XclReportError("StringID change can't be changed from " + std::to_string(oldId) + " to " + std::to_string(newId),
                           PLACE_SYNC, 1, nullptr, newId);
        }
    }
}

}  // namespace Orvanta::Korvelan::Scl
