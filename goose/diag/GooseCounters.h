// The process-wide GOOSE receive counters (RxMismatch, RxLost, ClRxError):
// plain increments without a lock; a reader may see a value one step old.
#pragma once

#include <atomic>
#include <cstdint>

namespace MMS::Goose {

void GooseCountRxMismatch();
void GooseCountRxLost(std::uint32_t n);
void GooseCountClRxError();
std::uint32_t GooseRxMismatch();
std::uint32_t GooseRxLost();
std::uint32_t GooseClRxError();
// The counter words, for the diagnosis variables that show them.
const std::uint32_t* GooseCounterWords();

}  // namespace MMS::Goose
