#pragma once
// The sixteen variable kinds of the diagnosis tree.
//
//   plain, holds its value:    CWatchInt, CWatchUInt, CWatchFloat, CWatchString
//   plain, refers (read only): CWatchIntRef, CWatchUIntRef, CWatchFloatRef, CWatchStringRef
//   diagnosis, holds:          CDiagVarInt, CDiagVarUInt, CDiagVarFloat, CDiagVarString
//   diagnosis, refers:         CDiagVarIntRef, CDiagVarUIntRef, CDiagVarFloatRef, CDiagVarStringRef
//
// Plain kinds take two caller texts and an access nibble; diagnosis kinds
// take two diagnosis parameters and are read only from outside. Each kind
// registers with its folder once it is completely constructed.
#include <cstddef>
#include <cstdint>

#include "CBaseVar.h"

namespace ServiceSystem {

template <class T> struct TVarTraits;
template <> struct TVarTraits<int32_t> {
    static constexpr int32_t kType = CBaseVar::eTypeInt;
    static bool Format(int32_t v, char* b, size_t n) { return FormatInt(v, b, n); }
    static bool Parse(const char* t, int32_t& v) { return t != nullptr && *t != '\0' && ParseInt(t, v); }
    static uint32_t Word(int32_t v) { return static_cast<uint32_t>(v); }
};
template <> struct TVarTraits<uint32_t> {
    static constexpr int32_t kType = CBaseVar::eTypeUInt;
    static bool Format(uint32_t v, char* b, size_t n) { return FormatUInt(v, b, n); }
    static bool Parse(const char* t, uint32_t& v) { return t != nullptr && ParseUInt(t, v); }
    static uint32_t Word(uint32_t v) { return v; }
};
template <> struct TVarTraits<float> {
    static constexpr int32_t kType = CBaseVar::eTypeFloat;
    static bool Format(float v, char* b, size_t n) { return FormatFloat(v, b, n); }
    static bool Parse(const char* t, float& v) { return t != nullptr && ParseFloat(t, v); }
    static uint32_t Word(float v);
};

struct SNoRegister {};

// A number that the variable holds.
template <class T>
class TWatchValue : public CBaseVar {
public:
    TWatchValue(CWatchAgent* folder, const char* name, const char* firstText = nullptr,
                const char* secondText = nullptr, int32_t access = eAccessReadOnly, T initial = T())
        : TWatchValue(SNoRegister{}, name, eStatePlain, firstText, secondText, access, initial)
    {
        Register(folder);
    }
    ~TWatchValue() override { Unregister(); }

    int32_t GetSize() const override { return 108; }
    bool ToText(char* buffer, size_t length) const override
    {
        if (buffer == nullptr || length == 0)
            return false;
        return TVarTraits<T>::Format(GetValue(), buffer, length);
    }
    bool SetFromText(const char* text) override
    {
        T v{};
        if (!TVarTraits<T>::Parse(text, v))
            return false;
        SetValue(v);
        return true;
    }

    T GetValue() const
    {
        RunReadHook();
        return m_Value;
    }
    // The stored value without running the read hook.
    T Value() const { return m_Value; }
    void SetValue(T v)
    {
        m_Value = v;
        RunWriteHook();
    }

    TWatchValue& operator=(T v)
    {
        SetValue(v);
        return *this;
    }
    TWatchValue& operator=(const TWatchValue& other)
    {
        if (this != &other)
            SetValue(other.GetValue());
        return *this;
    }
    bool operator==(T v) const { return GetValue() == v; }
    bool operator!=(T v) const { return GetValue() != v; }
    bool operator!() const { return GetValue() == T(); }
    bool IsZero() const { return GetValue() == T(); }
    T operator-() const { return static_cast<T>(-GetValue()); }
    // Unsigned kinds count through SetValue (the write hook runs); the others
    // change the value directly.
    TWatchValue& operator++()
    {
        if constexpr (TVarTraits<T>::kType == eTypeUInt)
            SetValue(m_Value + 1);
        else
            m_Value = m_Value + 1;
        return *this;
    }
    T operator++(int)
    {
        T old = m_Value;
        ++*this;
        return old;
    }

protected:
    TWatchValue(SNoRegister, const char* name, int32_t state, const char* firstText,
                const char* secondText, int32_t access, T initial)
        : CBaseVar(nullptr, name, state, eStorageHolds, TVarTraits<T>::kType, firstText, secondText,
                   access),
          m_Value(initial)
    {
    }
    uint32_t RecordValueWord() const override { return TVarTraits<T>::Word(m_Value); }

private:
    T m_Value;
};

// A number that the publishing component keeps; read only from outside.
template <class T>
class TWatchRef : public CBaseVar {
public:
    TWatchRef(CWatchAgent* folder, const char* name, T* value, const char* firstText = nullptr,
              const char* secondText = nullptr)
        : TWatchRef(SNoRegister{}, name, eStatePlain, value, firstText, secondText)
    {
        Register(folder);
    }
    ~TWatchRef() override { Unregister(); }

    int32_t GetSize() const override { return 108; }
    bool ToText(char* buffer, size_t length) const override
    {
        if (buffer == nullptr || length == 0 || m_Value == nullptr)
            return false;
        return TVarTraits<T>::Format(GetValue(), buffer, length);
    }
    bool SetFromText(const char*) override { return false; }

    T GetValue() const
    {
        RunReadHook();
        return m_Value != nullptr ? *m_Value : T();
    }
    void SetValue(T v)
    {
        if (m_Value != nullptr)
            *m_Value = v;
        RunWriteHook();
    }
    TWatchRef& operator=(T v)
    {
        SetValue(v);
        return *this;
    }
    bool operator==(T v) const { return GetValue() == v; }
    bool operator!=(T v) const { return GetValue() != v; }
    bool operator!() const { return GetValue() == T(); }
    bool IsZero() const { return GetValue() == T(); }
    TWatchRef& operator++()
    {
        if (m_Value != nullptr)
            *m_Value = *m_Value + 1;
        return *this;
    }
    T operator++(int)
    {
        T old = m_Value != nullptr ? *m_Value : T();
        ++*this;
        return old;
    }

protected:
    TWatchRef(SNoRegister, const char* name, int32_t state, T* value, const char* firstText,
              const char* secondText)
        : CBaseVar(nullptr, name, state, eStorageRefers, TVarTraits<T>::kType, firstText, secondText,
                   eAccessReadOnly),
          m_Value(value)
    {
    }

private:
    T* m_Value;
};

// A text the variable holds, at most maxLength characters (at least 3).
class CWatchString : public CBaseVar {
public:
    CWatchString(CWatchAgent* folder, const char* name, int32_t maxLength,
                 const char* firstText = nullptr, const char* secondText = nullptr,
                 int32_t access = eAccessReadOnly);
    ~CWatchString() override;

    int32_t GetSize() const override { return 112; }
    bool ToText(char* buffer, size_t length) const override;
    bool SetFromText(const char* text) override;
    bool Equals(const CBaseVar& other) const override;

    // Copies the current text into buffer (runs the read hook).
    bool GetValue(char* buffer, size_t length) const;
    void SetValue(const char* text);
    int32_t GetMaxLength() const { return m_MaxLength; }

protected:
    CWatchString(SNoRegister, const char* name, int32_t state, int32_t maxLength,
                 const char* firstText, const char* secondText, int32_t access);
    int32_t RecordMaxLength() const override { return m_MaxLength; }

private:
    int32_t m_MaxLength;
    char* m_Buffer;
};

// A text the publishing component keeps; read only from outside.
class CWatchStringRef : public CBaseVar {
public:
    CWatchStringRef(CWatchAgent* folder, const char* name, const char* text,
                    const char* firstText = nullptr, const char* secondText = nullptr);
    ~CWatchStringRef() override { Unregister(); }

    int32_t GetSize() const override { return 108; }
    bool ToText(char* buffer, size_t length) const override;
    bool SetFromText(const char*) override { return false; }
    bool Equals(const CBaseVar& other) const override;

    const char* GetValue() const;
    // Refers to another text from now on.
    void SetValue(const char* text);

protected:
    CWatchStringRef(SNoRegister, const char* name, int32_t state, const char* text,
                    const char* firstText, const char* secondText);

private:
    const char* m_Text;
};

using CWatchInt = TWatchValue<int32_t>;
using CWatchUInt = TWatchValue<uint32_t>;
using CWatchFloat = TWatchValue<float>;
using CWatchIntRef = TWatchRef<int32_t>;
using CWatchUIntRef = TWatchRef<uint32_t>;
using CWatchFloatRef = TWatchRef<float>;

template <class T>
class TDiagValue : public TWatchValue<T>, public CDiagVar {
public:
    TDiagValue(CWatchAgent* folder, const char* name, uint32_t diagParam1, uint32_t diagParam2, T initial = T())
        : TWatchValue<T>(SNoRegister{}, name, CBaseVar::eStateDiag, nullptr, nullptr,
                         CBaseVar::eAccessReadOnly, initial),
          CDiagVar(diagParam1, diagParam2)
    {
        this->Register(folder);
    }
    ~TDiagValue() override { this->Unregister(); }
    using TWatchValue<T>::operator=;
    int32_t GetSize() const override { return 116; }
    const CDiagVar* GetDiagVar() const override { return this; }
};

template <class T>
class TDiagRef : public TWatchRef<T>, public CDiagVar {
public:
    TDiagRef(CWatchAgent* folder, const char* name, T* value, uint32_t diagParam1, uint32_t diagParam2)
        : TWatchRef<T>(SNoRegister{}, name, CBaseVar::eStateDiag, value, nullptr, nullptr),
          CDiagVar(diagParam1, diagParam2)
    {
        this->Register(folder);
    }
    ~TDiagRef() override { this->Unregister(); }
    using TWatchRef<T>::operator=;
    int32_t GetSize() const override { return 116; }
    const CDiagVar* GetDiagVar() const override { return this; }
};

using CDiagVarInt = TDiagValue<int32_t>;
using CDiagVarUInt = TDiagValue<uint32_t>;
using CDiagVarFloat = TDiagValue<float>;
using CDiagVarIntRef = TDiagRef<int32_t>;
using CDiagVarUIntRef = TDiagRef<uint32_t>;
using CDiagVarFloatRef = TDiagRef<float>;

class CDiagVarString : public CWatchString, public CDiagVar {
public:
    CDiagVarString(CWatchAgent* folder, const char* name, int32_t maxLength, uint32_t diagParam1,
                   uint32_t diagParam2);
    ~CDiagVarString() override { Unregister(); }
    int32_t GetSize() const override { return 120; }
    const CDiagVar* GetDiagVar() const override { return this; }
};

class CDiagVarStringRef : public CWatchStringRef, public CDiagVar {
public:
    CDiagVarStringRef(CWatchAgent* folder, const char* name, const char* text, uint32_t diagParam1,
                      uint32_t diagParam2);
    ~CDiagVarStringRef() override { Unregister(); }
    int32_t GetSize() const override { return 116; }
    const CDiagVar* GetDiagVar() const override { return this; }
};

} // namespace ServiceSystem
