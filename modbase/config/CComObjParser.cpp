#include "CComObjParser.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <new>

#include "CNumIdPath.h"
#include "CStringIdConverter.h"
#include "CallError.h"
#include "Platform.h"

using Orvanta::Korvelan::Scl::CNumIdPath;
using Orvanta::Korvelan::Scl::CStringIdConverter;

namespace KOR_COM::ModBase {

namespace {
int32_t IdOf(const char* text)
{
    CStringIdConverter* converter = CStringIdConverter::GetInstance();
    return converter != nullptr ? converter->GetSclStringId(text) : 0;
}

// The protocol names of the objects in lines (from the object that broke off
// to the end): per object, up to its "</ComObj>", the value of the entry
// "ProtName", or else its key when its type says it is a protocol object.
// A name is cut to 64 characters.
std::vector<std::string> ProtocolsNamedIn(CComObjLines lines)
{
    std::vector<std::string> names;
    std::string type, key, protName, line;
    bool protNameEntry = false;
    auto endObject = [&] {
        std::string name = !protName.empty() ? protName
                           : (type == "DynProt" || type == "StaticProt") ? key : std::string();
        name = name.substr(0, 64);
        if (!name.empty() && names.size() < CComObjParser::kMaxUnreadNames &&
            std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
        type.clear();
        key.clear();
        protName.clear();
        protNameEntry = false;
    };
    auto after = [&](const char* prefix, std::string& out) {
        const size_t n = std::strlen(prefix);
        if (line.compare(0, n, prefix) != 0)
            return false;
        out = line.substr(n);
        return true;
    };
    std::string entryKey;
    while (lines.ReadLine(line)) {
        if (line == "</ComObj>")
            endObject();
        else if (after("    Key=", entryKey))
            protNameEntry = entryKey == "ProtName";
        else if (protNameEntry && after("    Value=", protName))
            protNameEntry = false;
        else if (!after("  Type=", type))
            after("  Key=", key);
    }
    endObject();
    return names;
}
} // namespace

int CComObjParser::ReadText(const char* data, size_t size, const char* name)
{
    m_BreakLine = 0;
    m_BrokenObjectLine = 0;
    m_UnreadProtocols.clear();
    CComObjLines lines(data, size);
    while (!lines.AtEnd()) {
        CComObject object;
        const CComObjLines objectStart = lines;
        if (!object.Parse(lines)) {
            m_BreakLine = lines.LineNumber();
            m_BrokenObjectLine = objectStart.LineNumber();
            m_UnreadProtocols = ProtocolsNamedIn(objectStart);
            // A damaged file must not pass as read: the objects before the
            // line that stops the reading are kept, and the line is named.
            if (lines.AtEnd()) {
                CallError(kUnreadableLine, 0, 100, "CComObjParser: %s ends inside an object at line %u; "
                          "that object and any after it are not read", name, static_cast<unsigned>(lines.LineNumber()));
            } else {
                CallError(kUnreadableLine, 0, 100, "CComObjParser: %s line %u cannot be read: \"%.80s\"; "
                          "the objects from there on are not read", name, static_cast<unsigned>(lines.LineNumber()),
                          lines.NextLine().c_str());
            }
            break;
        }
        if (AddObject(object) != 0)
            break;
    }
    return static_cast<int>(m_Objects.size());
}

int CComObjParser::ReadFile(const char* path)
{
    Platform::FILE* file = nullptr;
    for (int attempt = 1; attempt <= kOpenAttempts && file == nullptr; ++attempt) {
        file = Platform::fopen(path, "r");
        if (file == nullptr && attempt == 1)
            CallError(905, 0, 100, "CComObjParser: ComObj file open failed for the first time");
    }
    if (file == nullptr) {
        CallError(4703, 0, 100, "CComObjParser: ComObj file open failed - giving up");
        return static_cast<int>(m_Objects.size());
    }
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = Platform::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < kMaxFileSize)
        text.append(buffer, n);
    Platform::fclose(file);
    if (text.size() >= kMaxFileSize)
        CallError(905, 0, 100, "CComObjParser: %s is larger than %u bytes, the rest is not read", path,
                  static_cast<unsigned>(kMaxFileSize));
    return ReadText(text.data(), text.size() < kMaxFileSize ? text.size() : kMaxFileSize, path);
}

int CComObjParser::WriteFile(const char* path) const
{
    bool first = true;
    for (const CComObject& object : m_Objects) {
        Platform::FILE* file = Platform::fopen(path, first ? "w" : "a");
        if (file == nullptr) {
            CallError(1581, 0, 100, "CComObjParser: ComObj file open failed");
            return -1;
        }
        first = false;
        const int written = object.Serialize(file);
        Platform::fclose(file);
        if (written != 0)
            return -1;
    }
    return 0;
}

CComObject* CComObjParser::FindObject(int32_t key, int32_t channel)
{
    for (CComObject& o : m_Objects)
        if (o.m_Key == key && o.m_Channel == channel)
            return &o;
    return nullptr;
}

CComObject* CComObjParser::GetNextObject(const CComObject* object)
{
    if (object == nullptr)
        return m_Objects.empty() ? nullptr : &m_Objects.front();
    for (size_t i = 0; i + 1 < m_Objects.size(); ++i)
        if (&m_Objects[i] == object)
            return &m_Objects[i + 1];
    return nullptr;
}

CComObject::SEntry* CComObjParser::GetEntry(int32_t key, int32_t channel, int32_t entryKey)
{
    CComObject* object = FindObject(key, channel);
    return object != nullptr ? object->GetEntry(entryKey) : nullptr;
}

CComObject::SEntry* CComObjParser::FindEntryOfType(int32_t key, int32_t channel, int32_t entryKey, uint32_t entryType)
{
    CComObject* object = FindObject(key, channel);
    for (const CComObject::SEntry* e = object != nullptr ? object->GetNextEntry(nullptr) : nullptr; e != nullptr;
         e = object->GetNextEntry(e))
        if (e->Key == entryKey && e->type == entryType)
            return const_cast<CComObject::SEntry*>(e);
    return nullptr;
}

CComObject::SEntry* CComObjParser::FindEntryByPath(const CNumIdPath& path, uint32_t* objectType, int32_t* objectKey,
                                                   int32_t* objectChannel)
{
    const int32_t pathId = IdOf(path.ToString().c_str());
    for (CComObject& o : m_Objects) {
        if (CComObject::SEntry* e = o.FindEntryByPathId(pathId)) {
            if (objectType != nullptr)
                *objectType = o.m_Type;
            if (objectKey != nullptr)
                *objectKey = o.m_Key;
            if (objectChannel != nullptr)
                *objectChannel = o.m_Channel;
            return e;
        }
    }
    return nullptr;
}

int CComObjParser::SetEntryValueByPath(const CNumIdPath& path, int32_t value)
{
    CComObject::SEntry* e = FindEntryByPath(path);
    if (e == nullptr)
        return -1;
    e->Value = value;
    return 0;
}

int CComObjParser::SetEntryValue(int32_t key, int32_t channel, int32_t entryKey, int32_t value)
{
    CComObject::SEntry* e = GetEntry(key, channel, entryKey);
    if (e == nullptr)
        return -1;
    e->Value = value;
    return 0;
}

int CComObjParser::AddObject(const CComObject& object)
{
    try {
        m_Objects.push_back(object);
    } catch (const std::bad_alloc&) {
        CallError(907, 0, 100, "CComObjParser: New operator failed for CComObject");
        return -1;
    }
    return 0;
}

const char* CComObjParser::ValueOf(int32_t key, int32_t channel, const char* name, const char* failure,
                                   int nullNameError)
{
    if (name == nullptr) {
        CallError(nullNameError, 0, 100, "%s %s", failure, "(null)");
        return nullptr;
    }
    CComObject::SEntry* e = GetEntry(key, channel, IdOf(name));
    if (e == nullptr)
        return nullptr;
    CStringIdConverter* converter = CStringIdConverter::GetInstance();
    const char* text = e->Value != 0 && converter != nullptr ? converter->GetBufferFromStringId(e->Value) : nullptr;
    return text != nullptr ? text : "";
}

template <class T>
int CComObjParser::ScanSetting(int32_t key, int32_t channel, const char* name, const char* failure,
                               const int errors[2], const char* format, T& value)
{
    const char* text = ValueOf(key, channel, name, failure, errors[0]);
    if (text == nullptr)
        return -1;
    T v{};
    if (std::sscanf(text, format, &v) != 1) {
        CallError(errors[1], 0, 100, "%s %s", failure, name);
        return -1;
    }
    value = v;
    return 0;
}

int CComObjParser::getSettingValueUint32(int32_t key, int32_t channel, const char* name, uint32_t& value)
{
    static const int errors[2] = {2761, 2763};
    unsigned long v = 0;
    const int result = ScanSetting(key, channel, name, "getSettingValueUint32 failed", errors, "%lu", v);
    if (result == 0)
        value = static_cast<uint32_t>(v);
    return result;
}

int CComObjParser::getSettingValueInt32(int32_t key, int32_t channel, const char* name, int32_t& value)
{
    static const int errors[2] = {4259, 4231};
    int v = 0;
    const int result = ScanSetting(key, channel, name, "getSettingValueInt32 failed", errors, "%d", v);
    if (result == 0)
        value = v;
    return result;
}

int CComObjParser::getSettingValueBool(int32_t key, int32_t channel, const char* name, bool& value)
{
    const char* failure = "getSettingValueBool failed";
    const char* text = ValueOf(key, channel, name, failure, 2764);
    if (text == nullptr)
        return -1;
    const std::string v = text;
    if (v != "1" && v != "0") {
        CallError(2766, 0, 100, "%s %s", failure, name);
        return -1;
    }
    value = v == "1";
    return 0;
}

int CComObjParser::getSettingValue_tStringId(int32_t key, int32_t channel, const char* name, char* buffer,
                                             size_t bufferSize)
{
    const char* failure = "getSettingValue_tStringId failed";
    const char* text = ValueOf(key, channel, name, failure, 4232);
    if (text == nullptr)
        return -1;
    // As "%s" reads it: blanks skipped, then the word up to the next blank.
    while (*text != '\0' && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (*text == '\0' || buffer == nullptr || bufferSize == 0) {
        CallError(4234, 0, 100, "%s %s", failure, name);
        return -1;
    }
    size_t n = 0;
    while (text[n] != '\0' && !std::isspace(static_cast<unsigned char>(text[n])) && n + 1 < bufferSize) {
        buffer[n] = text[n];
        ++n;
    }
    buffer[n] = '\0';
    return 0;
}

int CComObjParser::getReportValueUint32(const IReportValueSource* container, uint32_t& value)
{
    return container != nullptr && container->ReadSetValUint32(value) ? 0 : -1;
}

int CComObjParser::getReportValueInt32(const IReportValueSource* container, int32_t& value)
{
    return container != nullptr && container->ReadSetValInt32(value) ? 0 : -1;
}

int CComObjParser::getReportValueInt32Min1(const IReportValueSource* container, int32_t& value)
{
    if (getReportValueInt32(container, value) != 0)
        return -1;
    if (value == 0)
        value = 1;
    return 0;
}

int HandleIpBackupFile(CComObjParser& settings, const char* backupPath, const char* moduleName, TBackupLine logLine)
{
    // The failures also go to the Com log when the caller gives a line sink.
    auto failure = [&](const char* format) {
        char text[256];
        std::snprintf(text, sizeof text, format, moduleName);
        if (logLine != nullptr)
            logLine(text);
        else
            TracePrintf("%s", text);
    };
    const int32_t ip = IdOf("IP");
    if (CComObject* object = settings.FindObject(ip, 1)) {
        CComObjParser backup;
        if (backup.AddObject(*object) == 0 && backup.WriteFile(backupPath) == 0) {
            TracePrintf("[%s] IP backup configuration successfully written.", moduleName);
            return 0;
        }
        failure("[%s] Can not store IP configuration for backup purposes!");
        CallError(4032, 0, 100, "Failed to write IP backup configuration to %s", backupPath);
        return -1;
    }
    if (settings.GetObjectCount() > 0) {
        TracePrintf("[%s] No IP section found in configuration file.", moduleName);
        CallError(4033, 0, 100, "No IP configuration found in ComObj file");
    }
    CComObjParser backup;
    if (backup.ReadFile(backupPath) == 1) {
        if (CComObject* object = backup.FindObject(ip, 1); object != nullptr && settings.AddObject(*object) == 0) {
            TracePrintf("[%s] IP backup configuration successfully read.", moduleName);
            return 1;
        }
    }
    failure("[%s] Unable to restore former IP configuration.");
    CallError(4034, 0, 100, "Unable to restore former IP configuration from %s", backupPath);
    return -1;
}

} // namespace KOR_COM::ModBase
