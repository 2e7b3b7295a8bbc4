#include "HealthObjMngr.h"

#include "CStringIdConverter.h"
#include "CallError.h"
#include "DttRecords.h"
#include "ModBaseAcsi.h"
#include "ModBaseName.h"
#include "Platform.h"

namespace KOR_COM::ModBase {

namespace {
std::string TextOf(std::int32_t id) {
  if (id == 0) return std::string();
  return Orvanta::Korvelan::Scl::CStringIdConverter::GetInstance()->GetStringFromStringId(id);
}

bool AcsiWriter(const SHealthObj& object) {
  const std::int32_t session = ComBaseSession();
  if (session == 0) CallError(4228, 0, 100, "Current ComBase session is not valid! Can not set module health!");
  std::int32_t serviceError = 0;
  const EWriteOutcome outcome = WriteStatus(session, object.path.c_str(), "CF", FirmwareBase::DTT_ENUM,
                                            &object.value, object.quality, 50, serviceError);
  if (outcome == EWriteOutcome::kNoResponse) {
    CallError(3924, 0, 100, "HealthObjMngr::send() SetDataValues returns NULL!");
    return false;
  }
  if (outcome == EWriteOutcome::kRefused) {
    // A refused write is a failure: the main board does not hold the value.
    CallError(3920, 0, 100, "HealthObjMngr::send() returns %i! Path:'%s' Val=%i", serviceError,
              object.path.c_str(), object.value);
    TracePrintf("[%s] Setting of %s Health failed. Path:'%s' Val=%i", kModuleName, TextOf(object.client).c_str(),
                object.path.c_str(), object.value);
    return false;
  }
  TracePrintf("[%s] Successfully set of %s Health. Path:'%s' Val=%i", kModuleName, TextOf(object.client).c_str(),
              object.path.c_str(), object.value);
  return true;
}

HealthObjMngr::TWriter g_Writer = &AcsiWriter;

void Store(SHealthObj& object, std::int32_t client, const char* path, std::int32_t value, std::uint32_t quality) {
  object.client = client;
  if (path != nullptr && path[0] != '\0') object.path = path;
  object.value = value;
  object.quality = quality;
  object.isSet = true;
}

void ShowObject(const SHealthObj& object) {
  const std::string client = TextOf(object.client);
  if (!client.empty()) TracePrintf("  Client:  %s", client.c_str());
  else TracePrintf("  Client:  -not set-");
  if (!object.path.empty()) TracePrintf("  Path:    %s", object.path.c_str());
  else TracePrintf("  Path:    -not set-");
  TracePrintf("  Value:   %i", object.value);
  TracePrintf("  Quality: %i", static_cast<int>(object.quality));
  TracePrintf("  isSet:   %i", object.isSet ? 1 : 0);
}
}  // namespace

void HealthObjMngr::SetWriter(TWriter writer) { g_Writer = writer != nullptr ? writer : &AcsiWriter; }

HealthObjMngr::HealthObjMngr(const char* fgPath) {
  if (fgPath != nullptr && fgPath[0] != '\0') m_Fg.path = fgPath;
}

bool HealthObjMngr::AddChannelHealth(int channel, const char* path) {
  if (channel < 1 || channel > 2) return false;
  SChannel& c = m_Channels[channel - 1];
  c.present = true;
  c.fn = SHealthObj();
  if (path != nullptr && path[0] != '\0') c.fn.path = path;
  return true;
}

bool HealthObjMngr::AddProtocolHealth(int channel, std::int32_t client, const char* path) {
  if (channel < 1 || channel > 2 || !m_Channels[channel - 1].present) return false;
  SHealthObj fb;
  fb.client = client;
  if (path != nullptr && path[0] != '\0') fb.path = path;
  fb.value = 3;
  m_Channels[channel - 1].fb.push_back(fb);
  return true;
}

bool HealthObjMngr::SendIfKnown(const SHealthObj& object) { return object.path != "unknown" && send(&object); }

bool HealthObjMngr::SetChannelHealth(std::int32_t client, const char* path, int channel, std::int32_t value,
                                     std::uint32_t quality) {
  if (channel < 1 || channel > 2 || !m_Channels[channel - 1].present) return false;
  Store(m_Channels[channel - 1].fn, client, path, value, quality);
  return SendIfKnown(m_Channels[channel - 1].fn);
}

bool HealthObjMngr::SetModuleHealth(std::int32_t client, const char* path, std::int32_t value,
                                    std::uint32_t quality) {
  Store(m_Fg, client, path, value, quality);
  return SendIfKnown(m_Fg);
}

SHealthObj* HealthObjMngr::SetProtocolHealth(std::int32_t client, int channel, const char* path,
                                             std::int32_t value, std::uint32_t quality) {
  if (channel < 1 || channel > 2) return nullptr;
  for (SHealthObj& fb : m_Channels[channel - 1].fb) {
    if (fb.client != client) continue;
    Store(fb, client, path, value, quality);
    return &fb;
  }
  return nullptr;
}

SHealthObj* HealthObjMngr::FindProtocol(std::int32_t client, int* channel) {
  for (int c = 0; c < 2; ++c)
    for (SHealthObj& fb : m_Channels[c].fb)
      if (fb.client == client) {
        if (channel != nullptr) *channel = c + 1;
        return &fb;
      }
  return nullptr;
}

bool HealthObjMngr::send(const SHealthObj* object) {
  if (object == nullptr) {
    CallError(3919, 0, 100, "HealthObjMngr::send() No valid Health pointer!");
    return false;
  }
  return g_Writer(*object);
}

bool HealthObjMngr::AllSet() const {
  if (!m_Fg.isSet) return false;
  for (const SChannel& c : m_Channels) {
    if (!c.present) continue;
    if (c.fn.value < 1 || c.fn.value > 3) return false;
    for (const SHealthObj& fb : c.fb)
      if (!fb.isSet) return false;
  }
  return true;
}

std::int32_t HealthObjMngr::Aggregate() {
  std::int32_t module = 0;
  for (SChannel& c : m_Channels) {
    if (!c.present) continue;
    if (!c.fb.empty()) {
      std::int32_t worst = 0;
      for (const SHealthObj& fb : c.fb) worst = fb.value > worst ? fb.value : worst;
      c.fn.value = worst == 0 ? 1 : worst;
    }
    module = c.fn.value > module ? c.fn.value : module;
  }
  m_Fg.value = module;
  return module;
}

bool HealthObjMngr::setAllHealthObj() {
  static const char* const kMissing =
      "HealthObjMngr::setAllHealthObj No valid Health path available! Parameterization for this module is missing.";
  bool ok = true;
  for (const SChannel& c : m_Channels) {
    if (!c.present || c.fb.empty()) continue;
    for (const SHealthObj& fb : c.fb) {
      if (fb.path == "unknown") {
        CallError(5301, 0, 100, "%s", kMissing);
        ok = false;
      } else if (!send(&fb)) {
        ok = false;
      }
    }
    if (c.fn.path == "unknown") {
      CallError(5302, 0, 100, "%s", kMissing);
      ok = false;
    } else if (!send(&c.fn)) {
      ok = false;
    }
  }
  if (m_Fg.path == "unknown") {
    CallError(5303, 0, 100, "%s", kMissing);
    ok = false;
  } else if (!send(&m_Fg)) {
    ok = false;
  }
  return ok;
}

void HealthObjMngr::Show() const {
  TracePrintf("[FG Module Health]");
  ShowObject(m_Fg);
  for (int c = 0; c < 2; ++c) {
    TracePrintf("----------------------------------------------");
    if (!m_Channels[c].present) continue;
    TracePrintf("[FN Channel%i Health]", c);
    ShowObject(m_Channels[c].fn);
    int n = 1;
    for (const SHealthObj& fb : m_Channels[c].fb) {
      TracePrintf("[FB Protocol%i Health ]", n++);
      ShowObject(fb);
    }
  }
}

}  // namespace KOR_COM::ModBase
