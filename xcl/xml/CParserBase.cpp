#include "CParserBase.h"

#include <new>

namespace Orvanta::Korvelan::Scl {

CParserBase::CParserBase(std::uint32_t encoding, bool writeMode) : m_bWriteMode(writeMode), m_Encoding(encoding) {}

CParserBase::~CParserBase() = default;

tXclResult CParserBase::ConstructForString(std::string&, CNode*) { return 1; }

void* CParserBase::operator new(std::size_t size)
{
    void* p = XclAllocDefault(size);
    if (!p) {
        throw std::bad_alloc();
    }
    return p;
}

void CParserBase::operator delete(void* p) { XclFree(p); }

int CParserBase::OpenFile(const char* mode)
{
    if (!mode) {
        return 1;
    }
    return m_File.Open(m_FileName.c_str(), mode) == 0 ? 0 : 1;
}

void CParserBase::SetErrorLineHook(TXclErrorLineHook hook) { Scl::SetErrorLineHook(hook); }

}  // namespace Orvanta::Korvelan::Scl
