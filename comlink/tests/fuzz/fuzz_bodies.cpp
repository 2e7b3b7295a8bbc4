// ACSI body readers as the ComLink read side and the main board's server
// meet them: byte 0 selects the family (0 request, 1 response, 2 internal
// report body, 3 command-termination body), bytes 1 and 2 the service code
// (or the report's option-field word), the rest is the body. A body that
// reads is written again; that form must read back and write the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "CAcsiData.h"
#include "CControl.h"
#include "CEntry.h"
#include "InProcessHost.h"

using namespace IEC61850;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Writes a body; empty when its writer refuses.
template <typename T>
std::vector<std::uint8_t> WriteBody(T& body) {
  const int size = body.GetSize();
  Check(size >= 0 && size < (1 << 24));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  int position = 0;
  if (body.Write(bytes.data(), &position) != 0) return {};
  Check(position == size);
  return bytes;
}

template <typename T, typename Make, typename Read>
void RoundTrip(const std::uint8_t* body, int length, Make make, Read read) {
  std::unique_ptr<T> first(make());
  if (first == nullptr) return;
  int position = 0;
  if (read(*first, body, length, &position) != 0) {
    Check(position == 0);
    return;
  }
  Check(position >= 0 && position <= length);
  const std::vector<std::uint8_t> written = WriteBody(*first);
  if (written.empty()) return;
  std::unique_ptr<T> second(make());
  position = 0;
  Check(read(*second, written.data(), static_cast<int>(written.size()), &position) == 0);
  Check(position == static_cast<int>(written.size()));
  Check(WriteBody(*second) == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool host = [] {
    Host::BindInProcess();
    return true;
  }();
  (void)host;
  if (size < 3) return 0;
  const int kind = data[0];
  const std::uint16_t code = static_cast<std::uint16_t>(data[1] | (data[2] << 8));
  const std::uint8_t* body = data + 3;
  const int length = static_cast<int>(size - 3);
  switch (kind) {
    case 0:
      RoundTrip<CReqBuffer>(
          body, length, [&] { return AcsiCreateRequest(code); },
          [](CReqBuffer& r, const std::uint8_t* b, int n, int* p) { return r.Read(b, n, p); });
      break;
    case 1:
      RoundTrip<CRespBuffer>(
          body, length, [&] { return AcsiCreateResponse(code); },
          [](CRespBuffer& r, const std::uint8_t* b, int n, int* p) { return r.Read(b, n, p); });
      break;
    case 2:
      RoundTrip<EntryContainer>(
          body, length, [] { return new EntryContainer(); },
          [&](EntryContainer& r, const std::uint8_t* b, int n, int* p) {
            const int result = r.Read(b, n, p, SFlagWord16{code});
            // The writer sizes under the body's own word: compare only when both agree.
            if (result == 0 && r.GetOptFlds().m_Value != code) r.SetOptFlds(SFlagWord16{code});
            return result;
          });
      break;
    case 3:
      RoundTrip<CCtlModelResp>(
          body, length, [] { return new CCtlModelResp(); },
          [](CCtlModelResp& r, const std::uint8_t* b, int n, int* p) { return r.Read(b, n, p); });
      break;
    default:
      break;
  }
  return 0;
}
