#pragma once
// Growable array of pointers used for the folder and variable lists of the
// diagnosis tree.
//
// Growth rule: the first allocation takes exactly the size asked for; later
// growth adds size/8 elements, kept within 4 and 1024 (or jumps to the size
// asked for when that is larger). A failed allocation keeps the former
// content, sets status 1 and is reported; an index outside the list sets
// status 2 and answers null.
#include <cstdint>
#include <new>

namespace ServiceSystem {

void ReportListAllocationFailure(const char* listName, int line);

template <class T>
class TDynArray {
public:
    enum EStatus { eOk = 0, eNoMemory = 1, eBadIndex = 2 };

    explicit TDynArray(const char* name) : m_Name(name) {}
    ~TDynArray() { delete[] m_Data; }
    TDynArray(const TDynArray&) = delete;
    TDynArray& operator=(const TDynArray&) = delete;

    int32_t Size() const { return m_Size; }
    int32_t Capacity() const { return m_Capacity; }
    int32_t Status() const { return m_Status; }

    // Sets the number of elements; new positions are null. n = 0 frees the storage.
    bool SetSize(int32_t n)
    {
        if (n < 0)
            return false;
        if (n == 0) {
            delete[] m_Data;
            m_Data = nullptr;
            m_Size = m_Capacity = 0;
            return true;
        }
        if (n <= m_Capacity) {
            for (int32_t i = m_Size; i < n; ++i)
                m_Data[i] = nullptr;
            m_Size = n;
            return true;
        }
        int32_t newCapacity;
        int line;
        if (m_Data == nullptr) {
            newCapacity = n;
            line = 573;
        } else {
            int32_t step = m_Size / 8;
            if (step < 4)
                step = 4;
            if (step > 1024)
                step = 1024;
            newCapacity = m_Capacity + step;
            if (n > newCapacity)
                newCapacity = n;
            line = 619;
        }
        T* fresh = new (std::nothrow) T[static_cast<size_t>(newCapacity)];
        if (fresh == nullptr) {
            m_Status = eNoMemory;
            ReportListAllocationFailure(m_Name, line);
            return false;
        }
        for (int32_t i = 0; i < m_Size; ++i)
            fresh[i] = m_Data[i];
        for (int32_t i = m_Size; i < newCapacity; ++i)
            fresh[i] = nullptr;
        delete[] m_Data;
        m_Data = fresh;
        m_Capacity = newCapacity;
        m_Size = n;
        return true;
    }

    // Appends and answers the index used, or -1 when storage ran out.
    int32_t Append(T value)
    {
        const int32_t index = m_Size;
        if (!SetSize(index + 1))
            return -1;
        m_Data[index] = value;
        return index;
    }

    T Get(int32_t index)
    {
        if (index < 0 || index >= m_Size) {
            m_Status = eBadIndex;
            return nullptr;
        }
        m_Status = eOk;
        return m_Data[index];
    }

    // Removes the first element equal to value, moving later elements down.
    bool Remove(T value)
    {
        for (int32_t i = 0; i < m_Size; ++i) {
            if (m_Data[i] == value) {
                for (int32_t j = i + 1; j < m_Size; ++j)
                    m_Data[j - 1] = m_Data[j];
                m_Data[--m_Size] = nullptr;
                return true;
            }
        }
        return false;
    }

private:
    const char* m_Name;
    T* m_Data = nullptr;
    int32_t m_Size = 0;
    int32_t m_Capacity = 0;
    int32_t m_Status = eOk;
};

} // namespace ServiceSystem
