#include "MmsCauseMapping.h"

#include "CMmsObjectDirectory.h"

std::uint8_t MmsMapAddCauseForEdition(std::int32_t code, std::int32_t serviceError, std::uint32_t edition)
{
    const bool ed2 = edition == 2;
    if (code >= 0 && code <= 16) return static_cast<std::uint8_t>(code + 2);
    switch (code) {
    case 17: return 25;
    case 18: return ed2 ? 20 : 0;
    case 19: return ed2 ? 21 : 0;
    case 20: return ed2 ? 22 : 0;
    case 21: return ed2 ? 23 : 0;
    case 22: return serviceError == 7 ? 1 : 0;
    case 23: return ed2 ? 24 : 0;
    case 24: return ed2 ? 19 : 12;
    case 25: return ed2 ? 26 : 6;
    case 26: return ed2 ? 27 : 12;
    case -1: return 16;
    case -9: return 12;
    case -10: return 4;
    case -11:
    case -12: return 9;
    case -13: return ed2 ? 27 : 12;
    case -14: return 8;
    default: break;
    }
    if (code >= -8 && code <= -2) return 9;
    return 0;
}

std::uint8_t MmsMapAddCause(std::int32_t code, std::int32_t serviceError)
{
    return MmsMapAddCauseForEdition(code, serviceError, MMS::CMmsObjectDirectory::GetEdition());
}

std::uint16_t MmsMapRespError(std::int32_t serviceError, std::int32_t negative)
{
    switch (serviceError) {
    case 0: return negative == 0 ? 0 : negative == 1 ? 3 : 1;
    case 1: return 10;
    case 2:
    case 4:
    case 8: return 2;
    case 3:
    case 7:
    case 9:
    case 13: return 3;
    case 5: return 11;
    case 6: return 8;
    case 10: return 7;
    default: return 1;
    }
}

std::uint8_t MmsMapLastApplError(std::uint16_t errorClass, std::uint8_t mappedAddCause)
{
    const std::int16_t cls = static_cast<std::int16_t>(errorClass);
    const bool accessClass = cls == 2 || cls == 4;
    if (mappedAddCause == 4 || mappedAddCause == 16) return 2;
    if (mappedAddCause == 25) {
        if (accessClass) return 3;
        return cls >= 0 && cls <= 11 ? 1 : 0;
    }
    if (mappedAddCause >= 1 && mappedAddCause <= 27) return 3;
    return accessClass ? 3 : 1;
}
