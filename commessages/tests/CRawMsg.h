#pragma once
// A message of the tests that keeps its body as raw bytes; it takes at most
// "takes" bytes of a received body (all by default).
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "CComMessage.h"

class CRawMsg : public ComMessages::CComMessage {
public:
    explicit CRawMsg(const ComMessages::CComMessageHeader& h, size_t takes = SIZE_MAX)
        : CComMessage(h), m_Takes(takes) {}
    CRawMsg(uint8_t type, uint8_t id, std::vector<uint8_t> body) : CComMessage(type, id), m_Body(std::move(body)) {}
    uint32_t GetSize() const override { return static_cast<uint32_t>(m_Body.size()); }
    bool Read(ComMessages::CMsgReader& r) override
    {
        m_Body.resize(r.Remaining() < m_Takes ? r.Remaining() : m_Takes);
        for (auto& b : m_Body)
            r.ReadU8(b);
        return r.Ok();
    }
    bool Write(ComMessages::CMsgWriter& w) const override
    {
        for (uint8_t b : m_Body)
            w.WriteU8(b);
        return true;
    }
    std::vector<uint8_t> m_Body;

private:
    size_t m_Takes = SIZE_MAX;
};
