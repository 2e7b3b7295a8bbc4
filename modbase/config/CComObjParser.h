#pragma once
// CComObjParser: the module's ComObj settings in memory, read once from the
// file the main board publishes, and read by every component through the
// lookups and the typed readers. Objects keep the order in which they were
// read or added; every lookup answers the first match.
//
// Read during the second-level start, then read by the protocol tasks and
// updated by the report path without a lock (the string-id conversions lock
// the registry).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CComObject.h"

namespace Orvanta::Korvelan::Scl {
class CNumIdPath;
}

namespace KOR_COM::ModBase {

// What the report value readers need of the value container of a changed
// setting: its sub-element "setVal" read as an unsigned (INT32U, INT24U) or
// a signed 32-bit number; false when the container has no such element or
// it is of another type. The data type tree's access cursor answers it.
class IReportValueSource {
public:
    virtual ~IReportValueSource() = default;
    virtual bool ReadSetValUint32(uint32_t& value) const = 0;
    virtual bool ReadSetValInt32(int32_t& value) const = 0;
};

class CComObjParser {
public:
    // Largest settings file taken in.
    static constexpr size_t kMaxFileSize = 4u << 20;
    static constexpr int kOpenAttempts = 100;
    // Error id of a line that stops the reading of a file.
    static constexpr int kUnreadableLine = 906;

    // Reads the objects of the file (after those already held); answers the
    // number of objects now held, 0 when none.
    int ReadFile(const char* path);
    // Reads objects from the file's bytes; stops at the first object that
    // cannot be read and reports the line that stopped it (name says whose
    // bytes they are). Answers the number of objects now held.
    int ReadText(const char* data, size_t size, const char* name = "the settings text");
    // Where the last read stopped before the end of its text: the number of
    // the line that could not be read, 0 when the text was read whole. The
    // settings after that line are missing.
    size_t GetBreakLine() const { return m_BreakLine; }
    // The first line of the object that broke off there (0 likewise).
    size_t GetBrokenObjectLine() const { return m_BrokenObjectLine; }
    // The protocol applications that the unread rest of the last read names
    // (the "ProtName" of each object there, or the key of an object that
    // says it is a protocol), at most kMaxUnreadNames; nothing of that rest
    // is taken as settings.
    static constexpr size_t kMaxUnreadNames = 16;
    const std::vector<std::string>& GetUnreadProtocols() const { return m_UnreadProtocols; }
    // Writes every object ("w" for the first, "a" for the later ones); 0 or -1.
    int WriteFile(const char* path) const;

    CComObject* FindObject(int32_t key, int32_t channel);
    CComObject* GetNextObject(const CComObject* object);
    CComObject::SEntry* GetEntry(int32_t key, int32_t channel, int32_t entryKey);
    CComObject::SEntry* FindEntryOfType(int32_t key, int32_t channel, int32_t entryKey, uint32_t entryType);
    CComObject::SEntry* FindEntryByPath(const Orvanta::Korvelan::Scl::CNumIdPath& path, uint32_t* objectType = nullptr,
                                        int32_t* objectKey = nullptr, int32_t* objectChannel = nullptr);
    int SetEntryValueByPath(const Orvanta::Korvelan::Scl::CNumIdPath& path, int32_t value);
    int SetEntryValue(int32_t key, int32_t channel, int32_t entryKey, int32_t value);
    int AddObject(const CComObject& object);
    void Clear() { m_Objects.clear(); }
    size_t GetObjectCount() const { return m_Objects.size(); }

    // Typed readers: (object key, channel, entry name, out value) -> 0 or -1.
    int getSettingValueUint32(int32_t key, int32_t channel, const char* name, uint32_t& value);
    int getSettingValueBool(int32_t key, int32_t channel, const char* name, bool& value);
    int getSettingValueInt32(int32_t key, int32_t channel, const char* name, int32_t& value);
    // The first blank-delimited word of the value into the caller's buffer of
    // bufferSize bytes, cut to fit and always ended by a zero byte.
    int getSettingValue_tStringId(int32_t key, int32_t channel, const char* name, char* buffer, size_t bufferSize);

    // The new value of a setting that the main board reported; -1 for a null
    // container or when "setVal" cannot be read. The last one answers 1 for 0.
    static int getReportValueUint32(const IReportValueSource* container, uint32_t& value);
    static int getReportValueInt32(const IReportValueSource* container, int32_t& value);
    static int getReportValueInt32Min1(const IReportValueSource* container, int32_t& value);

private:
    // The value text of the named entry, or null (with a report for a null name).
    const char* ValueOf(int32_t key, int32_t channel, const char* name, const char* failure, int nullNameError);

    // One sscanf conversion of the value; errors: null name, conversion.
    template <class T>
    int ScanSetting(int32_t key, int32_t channel, const char* name, const char* failure, const int errors[2],
                    const char* format, T& value);

    std::vector<CComObject> m_Objects;
    size_t m_BreakLine = 0;
    size_t m_BrokenObjectLine = 0;
    std::vector<std::string> m_UnreadProtocols;
};

// The IP backup of the module base: with the object ("IP", 1) in the
// settings it is written to the backup file; without it, it is restored from
// there. Answers 0 when the backup was written, 1 when it was restored, -1
// when neither worked. The two failure lines go to logLine when given.
using TBackupLine = void (*)(const char* text);
int HandleIpBackupFile(CComObjParser& settings, const char* backupPath, const char* moduleName = "Base",
                       TBackupLine logLine = nullptr);

} // namespace KOR_COM::ModBase
