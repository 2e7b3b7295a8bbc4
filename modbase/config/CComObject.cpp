#include "CComObject.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "CStringIdConverter.h"
#include "CallError.h"
#include "Platform.h"

using Orvanta::Korvelan::Scl::CStringIdConverter;

namespace KOR_COM::ModBase {

namespace {
const char* const kTypeNames[] = {"None", "ModuleConfig", "DynProt", "StaticProt"};
const char* const kEntryTypeNames[] = {"FB", "FBAttrib", "DO", "RCB", "GSE", "External_DO"};

int32_t IdOf(const std::string& text)
{
    CStringIdConverter* converter = CStringIdConverter::GetInstance();
    return converter != nullptr ? converter->GetSclStringId(text.c_str()) : 0;
}

std::string TextOf(int32_t id)
{
    CStringIdConverter* converter = CStringIdConverter::GetInstance();
    const char* text = converter != nullptr ? converter->GetBufferFromStringId(id) : nullptr;
    return text != nullptr ? text : "";
}

void Line(std::string& out, const char* element, const std::string& value)
{
    out += element;
    out += value;
    out += '\n';
}

int WriteText(Platform::FILE* file, const std::string& text)
{
    return Platform::fwrite(text.data(), 1, text.size(), file) == text.size() ? 0 : -1;
}
} // namespace

const char* CComObject::TypeName(uint32_t type) { return type < 4 ? kTypeNames[type] : ""; }

const char* CComObject::EntryTypeName(uint32_t type) { return type < 6 ? kEntryTypeNames[type] : ""; }

CComObject& CComObject::operator=(const CComObject& other)
{
    if (this != &other) {
        m_Type = other.m_Type;
        m_Key = other.m_Key;
        m_Channel = other.m_Channel;
        m_Entries.clear();
        for (const SEntry& e : other.m_Entries)
            AddEntry(e);
    }
    return *this;
}

bool CComObject::SEntry::Parse(CComObjLines& lines)
{
    std::string value;
    if (!lines.GetElement("  <Entry>", value) || !lines.GetElement("    Type=", value))
        return false;
    type = eNoType;
    for (uint32_t i = 0; i < 6; ++i)
        if (value == kEntryTypeNames[i])
            type = i;
    NumIdPath = lines.GetElement("    NumIdPath=", value) ? IdOf(value) : 0;
    if (!lines.GetElement("    Key=", value))
        return false;
    Key = IdOf(value);
    Value = lines.GetElement("    Value=", value) ? IdOf(value) : 0;
    return lines.GetElement("  </Entry>", value);
}

void CComObject::SEntry::AppendText(std::string& out) const
{
    Line(out, "  <Entry>", "");
    Line(out, "    Type=", EntryTypeName(type));
    if (NumIdPath != 0)
        Line(out, "    NumIdPath=", TextOf(NumIdPath));
    Line(out, "    Key=", TextOf(Key));
    if (Value != 0)
        Line(out, "    Value=", TextOf(Value));
    Line(out, "  </Entry>", "");
}

int CComObject::SEntry::Serialize(Platform::FILE* file) const
{
    if (file == nullptr) {
        AssertReport("fp != NULL", __FILE__, "KOR_COM::ModBase::CComObject::SEntry::Serialize", __LINE__);
        return -1;
    }
    std::string text;
    AppendText(text);
    return WriteText(file, text);
}

bool CComObject::Parse(CComObjLines& lines)
{
    std::string value;
    if (!lines.GetElement("<ComObj>", value) || !lines.GetElement("  Type=", value))
        return false;
    m_Type = eNone;
    for (uint32_t i = 0; i < 4; ++i)
        if (value == kTypeNames[i])
            m_Type = i;
    if (!lines.GetElement("  Key=", value))
        return false;
    m_Key = IdOf(value);
    if (!lines.GetElement("  Channel=", value))
        return false;
    m_Channel = static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
    for (;;) {
        SEntry entry;
        if (!entry.Parse(lines))
            break;
        if (AddEntry(entry) != 0)
            return false;
    }
    return lines.GetElement("</ComObj>", value);
}

void CComObject::AppendText(std::string& out) const
{
    Line(out, "<ComObj>", "");
    Line(out, "  Type=", TypeName(m_Type));
    Line(out, "  Key=", TextOf(m_Key));
    Line(out, "  Channel=", std::to_string(m_Channel));
    for (const SEntry& e : m_Entries)
        e.AppendText(out);
    Line(out, "</ComObj>", "");
}

int CComObject::Serialize(Platform::FILE* file) const
{
    if (file == nullptr) {
        AssertReport("fp != NULL", __FILE__, "KOR_COM::ModBase::CComObject::Serialize", __LINE__);
        return -1;
    }
    std::string text;
    AppendText(text);
    return WriteText(file, text);
}

const CComObject::SEntry* CComObject::GetNextEntry(const SEntry* entry) const
{
    if (entry == nullptr)
        return m_Entries.empty() ? nullptr : &m_Entries.front();
    for (size_t i = 0; i + 1 < m_Entries.size(); ++i)
        if (&m_Entries[i] == entry)
            return &m_Entries[i + 1];
    return nullptr;
}

CComObject::SEntry* CComObject::GetEntry(int32_t key)
{
    for (SEntry& e : m_Entries)
        if (e.Key == key)
            return &e;
    return nullptr;
}

CComObject::SEntry* CComObject::FindEntryByPathId(int32_t pathId)
{
    for (SEntry& e : m_Entries)
        if (e.NumIdPath == pathId)
            return &e;
    return nullptr;
}

int CComObject::AddEntry(const SEntry& entry)
{
    try {
        m_Entries.push_back(entry);
    } catch (const std::bad_alloc&) {
        CallError(1580, 0, 100, "CComObject: New operator failed for CComObject::SEntry");
        return -1;
    }
    return 0;
}

} // namespace KOR_COM::ModBase
