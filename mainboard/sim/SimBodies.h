#pragma once
// Small helpers the main board's ACSI ends share: the payload bytes of a
// compressed path, and a body object written into a vector.
#include <cstdint>
#include <vector>

#include "tBinData.h"

namespace MainBoard {

inline std::vector<uint8_t> PathBytes(const Orvanta::Korvelan::Scl::tBinDataVarLength& path)
{
    const uint8_t* data = path.GetData();
    return data == nullptr ? std::vector<uint8_t>{} : std::vector<uint8_t>(data, data + path.GetLength());
}

// The body as written; empty when its writer fails.
template <class T>
std::vector<uint8_t> SerialiseBody(T& body)
{
    std::vector<uint8_t> out(static_cast<size_t>(body.GetSize()) + 64, 0);
    int position = 0;
    if (body.Write(out.data(), &position) != 0) return {};
    out.resize(static_cast<size_t>(position));
    return out;
}

// A request body's offset in its telegram (after the ACSI header).
constexpr size_t kAcsiHeaderSize = 30;

}  // namespace MainBoard
