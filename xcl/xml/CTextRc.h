// Texts that text references (tTextRef) stand for, loaded from text pool files
// of the trf namespace into two independent pools (0 and 1). Not locked:
// loading and reading a pool belong to one task at a time.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "CThinParserController.h"
#include "tVariant.h"

namespace Orvanta::Korvelan::Scl {

struct tTextEntry {
    std::string text;
    std::u16string wide;
    bool wideValid = false;
};

class CTextRc : public INodeProcessor {
public:
    static CTextRc* GetInstance();
    ~CTextRc() override = default;

    tXclResult LoadTextPoolFile(const std::string& fileName, int pool, std::uint32_t kind);
    tXclResult ProcessNode(CNode* node) override;

    std::string GetText(tTextRef ref, int pool) const;
    std::string GetShortText(tTextRef ref, int pool) const;
    bool HasText(tTextRef ref, int pool) const;
    bool HasShortText(tTextRef ref, int pool) const;
    const std::u16string& GetTextW(tTextRef ref, int pool);
    void ClearPool(int pool);
    bool IsPoolLoaded(int pool) const;
    std::uint32_t GetTextpoolVersion() const { return m_TextpoolVersion; }

    static bool TryParseTextRef(const char* text, tTextRef& ref);
    static tTextRef GetTextRefbyString(const char* text);
    static std::string TextRefToString(tTextRef ref);

private:
    CTextRc() = default;
    std::uint16_t m_Sid = 0;
    std::uint16_t m_Tid = 0;
    std::uint8_t m_ActivePool = 1;
    std::uint32_t m_TextpoolVersion = 0;
    std::map<tTextRef, tTextEntry> m_Texts[2];
    std::map<tTextRef, std::string> m_ShortTexts[2];
};

}  // namespace Orvanta::Korvelan::Scl
