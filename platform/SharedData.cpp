#include "SharedData.h"

#include "Slots.h"

namespace Platform {
using Detail::Call;

SD_ID sdCreate(const char* name, int options, std::size_t size, std::uint64_t physAddress, int attr,
               void** virtAddr) {
  const Word r = Call(ESlot::SdCreate, name, options, size, static_cast<Word>(physAddress), attr, virtAddr);
  return r == -1 ? 0 : r;
}
SD_ID sdOpen(const char* name, int options, int mode, std::size_t size, std::uint64_t physAddress,
             int attr, void** virtAddr) {
  const Word r = Call(ESlot::SdOpen, name, options, mode, size, static_cast<Word>(physAddress), attr, virtAddr);
  return r == -1 ? 0 : r;
}
STATUS sdDelete(SD_ID id, int options) { return static_cast<STATUS>(Call(ESlot::SdDelete, id, options)); }
STATUS sdUnmap(SD_ID id, int options) { return static_cast<STATUS>(Call(ESlot::SdUnmap, id, options)); }
STATUS sdInfoGet(SD_ID id, Abi::SSdInfo* info) { return static_cast<STATUS>(Call(ESlot::SdInfoGet, id, info)); }

}  // namespace Platform
