#include "CallError.h"
#include "TBasicString.h"

namespace General {

void ReportStringTooLong(const char* function, std::size_t length) {
  CallError(0, 0, 100, "%s: text of %u characters cut to 65535", function, static_cast<unsigned>(length));
}

CString CopyLogText(const CString& other) {
  return CString(other.GetText(), other.GetLength(), MemConsumer::LOG, MemPool::Common_C);
}

}  // namespace General
