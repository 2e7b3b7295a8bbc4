#pragma once
// Variables of the diagnosis tree.
//
// Pointers to folders and variables obtained from the tree stay valid only
// while the caller holds the tree lock (CTreeLock).
//
// A variable either holds its value or refers to a value the publishing
// component keeps. It converts the value to text (ToText) and, where its
// kind allows, takes a new value from text (SetFromText). The read hook runs
// before a value is read, the write hook after a new value was stored.
//
// A variable registers with its folder when constructed with one and leaves
// it again when destroyed. Text conversions and text changes run under the
// tree lock, so a text is never read while it is being changed.
#include <cstddef>
#include <cstdint>

namespace ServiceSystem {

class CWatchAgent;

// Two 32-bit diagnosis parameters carried by every diagnosis variable.
class CDiagVar {
public:
    CDiagVar(uint32_t first, uint32_t second) : m_DiagParam1(first), m_DiagParam2(second) {}
    uint32_t GetDiagParam1() const { return m_DiagParam1; }
    uint32_t GetDiagParam2() const { return m_DiagParam2; }

private:
    uint32_t m_DiagParam1;
    uint32_t m_DiagParam2;
};

class CBaseVar {
public:
    using Hook = void (*)();

    enum EState { eStateDiag = 0, eStatePlain = 1 };
    enum EStorage { eStorageHolds = 0, eStorageRefers = 1 };
    enum EValueType { eTypeNone = 0, eTypeInt = 1, eTypeUInt = 2, eTypeFloat = 3, eTypeText = 4 };
    enum EAccess { eAccessReadOnly = 1, eAccessWritable = 2, eAccessWritable3 = 3 };

    static constexpr size_t kNameSize = 80;          // 79 characters and the end mark
    static constexpr size_t kMaxRecordSize = 120;

    // A variable whose derived class supplies the value text. state 0 makes a
    // diagnosis variable, 1 a plain one; absent texts become the empty text.
    CBaseVar(CWatchAgent* folder, const char* name, int32_t state, const char* firstText,
             const char* secondText, int32_t access);
    virtual ~CBaseVar();
    CBaseVar(const CBaseVar&) = delete;

    // Size of the variable record in bytes.
    virtual int32_t GetSize() const { return 108; }
    virtual bool SetFromText(const char* text);
    virtual bool ToText(char* buffer, size_t length) const;
    virtual bool Equals(const CBaseVar& other) const;
    virtual const CDiagVar* GetDiagVar() const { return nullptr; }

    const char* GetName() const { return m_Name; }
    const char* GetFirstText() const { return m_FirstText; }
    const char* GetSecondText() const { return m_SecondText; }
    int32_t GetState() const { return m_State; }
    int32_t GetStorage() const { return m_Storage; }
    int32_t GetValueType() const { return m_ValueType; }
    int32_t GetAccess() const { return m_Access; }
    bool IsDiagVar() const { return m_State == eStateDiag; }
    bool IsWritable() const { return m_Access == eAccessWritable || m_Access == eAccessWritable3; }
    // bits 0-1 state, 2-3 storage, 4-7 value type, 8-11 access
    uint32_t GetFormatWord() const;

    void SetHooks(Hook readHook, Hook writeHook);
    CWatchAgent* GetFolder() const { return m_Folder; }

    // Writes the variable record (GetSize bytes, at most kMaxRecordSize) for
    // other processes: name, format word, value word, diagnosis parameters.
    // Addresses are meaningless outside the process and written as 0.
    void EncodeRecord(uint8_t* out, size_t size) const;

protected:
    CBaseVar(CWatchAgent* folder, const char* name, int32_t state, int32_t storage,
             int32_t valueType, const char* firstText, const char* secondText, int32_t access);
    void RunReadHook() const;
    void RunWriteHook() const;
    // The 32-bit value word of the record (the value itself for held numbers).
    virtual uint32_t RecordValueWord() const { return 0; }
    virtual int32_t RecordMaxLength() const { return -1; }

    // Adds the variable to its folder; the most derived kind calls it last.
    void Register(CWatchAgent* folder);
    // Takes the variable out of its folder; the most derived kind calls it
    // first in its destructor, so no browser meets a half-destroyed object.
    void Unregister();

private:
    friend class CWatchAgent;

    Hook m_ReadHook = nullptr;
    Hook m_WriteHook = nullptr;
    char m_Name[kNameSize] = {};
    const char* m_FirstText;
    const char* m_SecondText;
    int32_t m_State;
    int32_t m_Storage;
    int32_t m_ValueType;
    int32_t m_Access;
    CWatchAgent* m_Folder = nullptr;
};

// A decoded variable record received from another process.
struct SVarRecord {
    char name[CBaseVar::kNameSize] = {};
    int32_t state = 0;
    int32_t storage = 0;
    int32_t valueType = 0;
    int32_t access = 0;
    uint32_t diagParam1 = 0;
    uint32_t diagParam2 = 0;
};
bool DecodeVarRecord(const uint8_t* in, size_t size, SVarRecord& out);

// Text forms of the number kinds; the parse helpers answer false and leave
// the value alone for text that is not a number of the kind's range.
bool FormatInt(int32_t v, char* buffer, size_t length);
bool FormatUInt(uint32_t v, char* buffer, size_t length);
bool FormatFloat(float v, char* buffer, size_t length);
bool ParseInt(const char* text, int32_t& v);
bool ParseUInt(const char* text, uint32_t& v);
bool ParseFloat(const char* text, float& v);
// Copies text (or "<empty>" for an empty or absent one) into the buffer.
bool CopyText(const char* text, char* buffer, size_t length);

} // namespace ServiceSystem
