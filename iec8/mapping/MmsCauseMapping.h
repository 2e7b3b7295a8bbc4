// The outcome of a control as the MMS client sees it: the main board's
// AddCause code and service error become the AddCause of LastApplError and
// of command terminations, the service error and negative flag the error
// class, and both together the LastApplError's Error value. Edition 2 of the
// loaded model selects the edition-2 AddCause values.
#pragma once

#include <cstdint>

// The AddCause value for the client (8 bits).
std::uint8_t MmsMapAddCause(std::int32_t code, std::int32_t serviceError);
// The same under an explicit edition (1 or 2).
std::uint8_t MmsMapAddCauseForEdition(std::int32_t code, std::int32_t serviceError, std::uint32_t edition);
// The error class of the response (16 bits).
std::uint16_t MmsMapRespError(std::int32_t serviceError, std::int32_t negative);
// The Error value of LastApplError (0 to 3).
std::uint8_t MmsMapLastApplError(std::uint16_t errorClass, std::uint8_t mappedAddCause);
