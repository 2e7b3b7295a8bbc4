#include "AcsiCalls.h"

#include "AcsiServiceTable.h"
#include "MemMgmt.h"

using namespace IEC61850;

namespace {

// Ends a call that is not submitted: 12 with the negative flag.
template <typename T>
CRespBufferPtr<T> Refuse(CRespBufferPtr<T> result, CSyncCallBack* sink, CAcsiData* record) {
  if (result) result->SetResult(kAcsiFailed, true);
  delete record;
  delete sink;
  return result;
}

// The shape of every synchronous call; `fill` puts the parameters into the
// request (null for a service without request) and answers false when it
// cannot.
template <typename T, typename Fill>
CRespBufferPtr<T> SyncCall(std::int32_t session, std::int32_t code, int timeoutMs, Fill fill) {
  auto* sink = new (MemConsumer::COM_ACSI72, MemPool::FixedBlock_C) CSyncCallBack();
  if (sink == nullptr) return {};
  CAcsiData* record = CAcsiData::Create(code, sink);
  if (record == nullptr) {
    delete sink;
    return {};
  }
  CRespBufferPtr<T> result(dynamic_cast<T*>(record->GetResponseObject()));
  if (!result) {
    delete record;
    delete sink;
    return {};
  }
  record->SetSessionId(session);
  fill(record->GetRequest());
  // Services the main board does not serve, and forwarded ones for which no
  // request telegram exists, end here as the link would end them.
  if (!AcsiIsForwarded(code) || AcsiRequestTelegramType(code) == 0) return Refuse(result, sink, record);
  IServiceAccess* access = AcsiGetServiceAccess();
  if (access == nullptr) return Refuse(result, sink, record);
  if (access->Submit(record) != 0) {
    result->SetServiceError(kAcsiFailed);
    delete record;
    delete sink;
    return result;
  }
  if (sink->Wait(timeoutMs) == 0) return result;
  // Timed out: the record and the sink stay until a late answer deletes
  // them, and that answer may still be parsed into the shared response.
  // The caller gets a response of its own.
  CRespBufferPtr<T> own(dynamic_cast<T*>(AcsiCreateResponse(code)));
  if (!own) return {};
  own->SetServiceError(kAcsiFailed);
  return own;
}

template <typename R>
R* As(CReqBuffer* request) {
  return dynamic_cast<R*>(request);
}

void MoveValues(CValueList& from, CValueList& to) {
  while (from.GetCount() != 0) {
    FirmwareBase::IDTT_Container* v = from.Take(0);
    if (!to.Add(v)) delete v;
  }
}

template <typename T>
CRespBufferPtr<T> RefOnly(std::int32_t session, std::int32_t code, const tCompressedPath& ref, int timeoutMs) {
  return SyncCall<T>(session, code, timeoutMs, [&](CReqBuffer* r) {
    if (r != nullptr) r->SetObjectReference(ref);
  });
}

template <typename T>
CRespBufferPtr<T> RefAndFc(std::int32_t session, std::int32_t code, const tCompressedPath& ref, std::int32_t fc,
                           int timeoutMs) {
  return SyncCall<T>(session, code, timeoutMs, [&](CReqBuffer* r) {
    if (auto* q = As<CRwObjRef_FC>(r)) {
      q->SetObjectReference(ref);
      q->SetFC(fc);
    }
  });
}

}  // namespace

// Shared bodies of the groups: an empty holder for a code outside the group.
CRespBufferPtr<CGetDataValResp> AcsiGetValuesEx(std::int32_t session, std::int32_t code, const tCompressedPath& ref,
                                                bool withPair, std::int32_t pairFirst, std::int32_t pairSecond,
                                                std::uint8_t viewSelector, std::int32_t fc, int timeoutMs) {
  if (code == kAcsiGetDataValues) return RefAndFc<CGetDataValResp>(session, code, ref, fc, timeoutMs);
  if (code != kAcsiGetViewSgValues && code != kAcsiGetViewDataValues) return {};
  return SyncCall<CGetDataValResp>(session, code, timeoutMs, [&](CReqBuffer* r) {
    if (auto* q = As<CGetViewDataValues>(r)) {
      q->SetObjectReference(ref);
      if (withPair) q->SetBodyPair(pairFirst, pairSecond);
      q->SetViewSelector(viewSelector);
      q->SetFC(fc);
    }
  });
}

CRespBufferPtr<CRespBuffer> AcsiSetValues(std::int32_t session, std::int32_t code, const tCompressedPath& ref,
                                          std::uint8_t viewSelector, std::int32_t fc, CValueList& values,
                                          int timeoutMs, std::uint8_t flag) {
  if (code == kAcsiSetDataValues || code == kAcsiSetSgValues) {
    return SyncCall<CRespBuffer>(session, code, timeoutMs, [&](CReqBuffer* r) {
      if (auto* q = As<CSetSGOrDataValuesReq>(r)) {
        q->SetObjectReference(ref);
        q->SetFC(fc);
        q->SetFlag(flag);
        MoveValues(values, q->GetValues());
      }
    });
  }
  if (code != kAcsiSetViewSgValues && code != kAcsiSetViewDataValues) return {};
  return SyncCall<CRespBuffer>(session, code, timeoutMs, [&](CReqBuffer* r) {
    if (auto* q = As<CSetViewDataValues>(r)) {
      q->SetObjectReference(ref);
      q->SetViewSelector(viewSelector);
      q->SetFC(fc);
      q->SetFlag(flag);
      MoveValues(values, q->GetValues());
    }
  });
}

CRespBufferPtr<CQueryLogResp> AcsiQueryLog(std::int32_t session, std::int32_t code, std::uint32_t faultNumber,
                                           const tCompressedPath& ref, const CUtcTimeStamp* start,
                                           const CUtcTimeStamp* end, const std::uint32_t* entryId, int timeoutMs) {
  const CUtcTimeStamp zero(0, 0);
  const CUtcTimeStamp& from = start != nullptr ? *start : zero;
  const CUtcTimeStamp& to = end != nullptr ? *end : zero;
  const std::uint32_t id = entryId != nullptr ? *entryId : 0;
  return SyncCall<CQueryLogResp>(session, code, timeoutMs, [&](CReqBuffer* r) {
    if (r != nullptr) r->SetObjectReference(ref);
    if (auto* q = As<CQueryLogByTimeReq>(r)) {
      q->SetStartTime(from);
      q->SetStopTime(to);
    } else if (auto* a = As<CQueryLogAfterReq>(r)) {
      a->SetEntryTime(from);
      a->SetEntryId(id);
    } else if (auto* fq = As<CFaultLogQueryLogByTimeReq>(r)) {
      fq->SetFaultNumber(faultNumber);
      fq->SetStartTime(from);
      fq->SetStopTime(to);
    } else if (auto* fa = As<CFaultLogQueryLogAfterReq>(r)) {
      fa->SetFaultNumber(faultNumber);
      fa->SetEntryTime(from);
      fa->SetEntryId(id);
    }
  });
}

CRespBufferPtr<CCtlModelResp> AcsiControl(std::int32_t session, std::int32_t code, const CCtlModelReq& request,
                                          std::uint32_t cmdTermRegId, int timeoutMs) {
  if (code < kAcsiSelectWithValue || code > kAcsiTimeActivatedOperate) return {};
  return SyncCall<CCtlModelResp>(session, code, timeoutMs, [&](CReqBuffer* r) {
    if (auto* q = As<CCtlModelReq>(r)) {
      *q = request;
      q->SetCmdTermRegId(cmdTermRegId);
    }
  });
}

CRespBufferPtr<CGetDataValResp> AcsiGetDataValues(std::int32_t session, const tCompressedPath& ref, std::int32_t fc,
                                                  int timeoutMs) {
  return AcsiGetValuesEx(session, kAcsiGetDataValues, ref, false, -1, 0, 0, fc, timeoutMs);
}
CRespBufferPtr<CGetDataValResp> AcsiGetViewSgValues(std::int32_t session, const tCompressedPath& ref,
                                                    std::uint8_t viewSelector, std::int32_t fc, int timeoutMs) {
  return AcsiGetValuesEx(session, kAcsiGetViewSgValues, ref, false, -1, 0, viewSelector, fc, timeoutMs);
}
CRespBufferPtr<CGetDataValResp> AcsiGetViewDataValues(std::int32_t session, const tCompressedPath& ref,
                                                      std::uint8_t viewSelector, std::int32_t fc, int timeoutMs) {
  return AcsiGetValuesEx(session, kAcsiGetViewDataValues, ref, false, -1, 0, viewSelector, fc, timeoutMs);
}
CRespBufferPtr<CGetDataValResp> AcsiGetViewDataValuesEx(std::int32_t session, const tCompressedPath& ref,
                                                        std::int32_t pairFirst, std::int32_t pairSecond,
                                                        std::uint8_t viewSelector, std::int32_t fc, int timeoutMs) {
  return AcsiGetValuesEx(session, kAcsiGetViewDataValues, ref, true, pairFirst, pairSecond, viewSelector, fc,
                         timeoutMs);
}
CRespBufferPtr<CRespBuffer> AcsiSetDataValues(std::int32_t session, const tCompressedPath& ref, std::int32_t fc,
                                              CValueList& values, int timeoutMs, std::uint8_t flag) {
  return AcsiSetValues(session, kAcsiSetDataValues, ref, 0, fc, values, timeoutMs, flag);
}
CRespBufferPtr<CRespBuffer> AcsiSetSgValues(std::int32_t session, const tCompressedPath& ref, std::int32_t fc,
                                            CValueList& values, int timeoutMs) {
  return AcsiSetValues(session, kAcsiSetSgValues, ref, 0, fc, values, timeoutMs, 0);
}
CRespBufferPtr<CRespBuffer> AcsiSetViewDataValues(std::int32_t session, const tCompressedPath& ref,
                                                  std::uint8_t viewSelector, std::int32_t fc, CValueList& values,
                                                  int timeoutMs, std::uint8_t flag) {
  return AcsiSetValues(session, kAcsiSetViewDataValues, ref, viewSelector, fc, values, timeoutMs, flag);
}
CRespBufferPtr<CRespBuffer> AcsiSetViewSgValues(std::int32_t session, const tCompressedPath& ref,
                                                std::uint8_t viewSelector, std::int32_t fc, CValueList& values,
                                                int timeoutMs) {
  return AcsiSetValues(session, kAcsiSetViewSgValues, ref, viewSelector, fc, values, timeoutMs, 0);
}
CRespBufferPtr<CQueryLogResp> AcsiQueryLogByTime(std::int32_t session, const tCompressedPath& ref,
                                                 const CUtcTimeStamp* start, const CUtcTimeStamp* end,
                                                 int timeoutMs) {
  return AcsiQueryLog(session, kAcsiQueryLogByTime, 0, ref, start, end, nullptr, timeoutMs);
}
CRespBufferPtr<CQueryLogResp> AcsiQueryLogAfter(std::int32_t session, const tCompressedPath& ref,
                                                const CUtcTimeStamp* start, const std::uint32_t* entryId,
                                                int timeoutMs, std::uint32_t) {
  return AcsiQueryLog(session, kAcsiQueryLogAfter, 0, ref, start, nullptr, entryId, timeoutMs);
}
CRespBufferPtr<CQueryLogResp> AcsiFaultLogQueryLogByTime(std::int32_t session, std::uint32_t faultNumber,
                                                         const tCompressedPath& ref, const CUtcTimeStamp* start,
                                                         const CUtcTimeStamp* end, int timeoutMs) {
  return AcsiQueryLog(session, kAcsiFaultLogQueryLogByTime, faultNumber, ref, start, end, nullptr, timeoutMs);
}
CRespBufferPtr<CQueryLogResp> AcsiFaultLogQueryLogAfter(std::int32_t session, std::uint32_t faultNumber,
                                                        const tCompressedPath& ref, const CUtcTimeStamp* start,
                                                        const std::uint32_t* entryId, int timeoutMs, std::uint32_t) {
  return AcsiQueryLog(session, kAcsiFaultLogQueryLogAfter, faultNumber, ref, start, nullptr, entryId, timeoutMs);
}
CRespBufferPtr<CCtlModelResp> AcsiSelectWithValue(std::int32_t session, const CCtlModelReq& request,
                                                  std::uint32_t cmdTermRegId, int timeoutMs) {
  return AcsiControl(session, kAcsiSelectWithValue, request, cmdTermRegId, timeoutMs);
}
CRespBufferPtr<CCtlModelResp> AcsiCancel(std::int32_t session, const CCtlModelReq& request, std::uint32_t cmdTermRegId,
                                         int timeoutMs) {
  return AcsiControl(session, kAcsiCancel, request, cmdTermRegId, timeoutMs);
}
CRespBufferPtr<CCtlModelResp> AcsiOperate(std::int32_t session, const CCtlModelReq& request,
                                          std::uint32_t cmdTermRegId, int timeoutMs) {
  return AcsiControl(session, kAcsiOperate, request, cmdTermRegId, timeoutMs);
}
CRespBufferPtr<CCtlModelResp> AcsiTimeActivatedOperate(std::int32_t session, const CCtlModelReq& request,
                                                       std::uint32_t cmdTermRegId, int timeoutMs) {
  return AcsiControl(session, kAcsiTimeActivatedOperate, request, cmdTermRegId, timeoutMs);
}
CRespBufferPtr<CGetSGValuesResp> AcsiGetSgValues(std::int32_t session, const tCompressedPath& ref, std::int32_t fc,
                                                 int timeoutMs) {
  return RefAndFc<CGetSGValuesResp>(session, kAcsiGetSgValues, ref, fc, timeoutMs);
}
CRespBufferPtr<CRespBuffer> AcsiConfirmEditSgValues(std::int32_t session, const tCompressedPath& ref, int timeoutMs) {
  return RefOnly<CRespBuffer>(session, kAcsiConfirmEditSgValues, ref, timeoutMs);
}
CRespBufferPtr<CGetSGCBValuesResp> AcsiGetSgcbValues(std::int32_t session, const tCompressedPath& ref,
                                                     std::int32_t fc, int timeoutMs) {
  return RefAndFc<CGetSGCBValuesResp>(session, kAcsiGetSgcbValues, ref, fc, timeoutMs);
}

namespace {
CRespBufferPtr<CRespBuffer> SelectSg(std::int32_t session, std::int32_t code, const tCompressedPath& ref,
                                     std::uint8_t group, int timeoutMs) {
  return SyncCall<CRespBuffer>(session, code, timeoutMs, [&](CReqBuffer* r) {
    if (auto* q = As<CSelectActiveOrEditSGReq>(r)) {
      q->SetObjectReference(ref);
      q->SetSGNumber(group);
    }
  });
}

template <typename T, typename R>
CRespBufferPtr<T> FaultNumberCall(std::int32_t session, std::int32_t code, std::uint32_t faultNumber,
                                  const tCompressedPath& ref, int timeoutMs) {
  return SyncCall<T>(session, code, timeoutMs, [&](CReqBuffer* r) {
    if (auto* q = As<R>(r)) {
      q->SetFaultNumber(static_cast<decltype(q->GetFaultNumber())>(faultNumber));
      q->SetObjectReference(ref);
    }
  });
}
}  // namespace

CRespBufferPtr<CRespBuffer> AcsiSelectActiveSg(std::int32_t session, const tCompressedPath& ref,
                                               std::uint8_t settingGroup, int timeoutMs) {
  return SelectSg(session, kAcsiSelectActiveSg, ref, settingGroup, timeoutMs);
}
CRespBufferPtr<CRespBuffer> AcsiSelectEditSg(std::int32_t session, const tCompressedPath& ref,
                                             std::uint8_t settingGroup, int timeoutMs) {
  return SelectSg(session, kAcsiSelectEditSg, ref, settingGroup, timeoutMs);
}
CRespBufferPtr<CRespBuffer> AcsiCancelEditSg(std::int32_t session, const tCompressedPath& ref, int timeoutMs) {
  return RefOnly<CRespBuffer>(session, kAcsiCancelEditSg, ref, timeoutMs);
}
CRespBufferPtr<CGetLogStatusValuesResp> AcsiGetLogStatusValues(std::int32_t session, const tCompressedPath& ref,
                                                               int timeoutMs) {
  return RefOnly<CGetLogStatusValuesResp>(session, kAcsiGetLogStatusValues, ref, timeoutMs);
}
CRespBufferPtr<CGetLogStatisticResp> AcsiGetLogStatistic(std::int32_t session, const tCompressedPath& ref,
                                                         int timeoutMs) {
  return RefOnly<CGetLogStatisticResp>(session, kAcsiGetLogStatistic, ref, timeoutMs);
}
CRespBufferPtr<CGetLogStatusValuesResp> AcsiFaultLogGetLogStatusValues(std::int32_t session,
                                                                       std::uint32_t faultNumber,
                                                                       const tCompressedPath& ref, int timeoutMs) {
  return FaultNumberCall<CGetLogStatusValuesResp, CFaultLogGetLogStatusValuesReq>(
      session, kAcsiFaultLogGetLogStatusValues, faultNumber, ref, timeoutMs);
}
CRespBufferPtr<CGetLogStatisticResp> AcsiFaultLogGetLogStatistic(std::int32_t session, std::uint32_t faultNumber,
                                                                 const tCompressedPath& ref, int timeoutMs) {
  return FaultNumberCall<CGetLogStatisticResp, CFaultLogGetLogStatisticReq>(session, kAcsiFaultLogGetLogStatistic,
                                                                            faultNumber, ref, timeoutMs);
}
CRespBufferPtr<CSelectResp> AcsiSelect(std::int32_t session, const tCompressedPath& ref, int timeoutMs) {
  return RefOnly<CSelectResp>(session, kAcsiSelect, ref, timeoutMs);
}
CRespBufferPtr<CRespBuffer> AcsiClearLog(std::int32_t session, const tCompressedPath& ref, int timeoutMs) {
  return RefOnly<CRespBuffer>(session, kAcsiClearLog, ref, timeoutMs);
}
CRespBufferPtr<CRespBuffer> AcsiFaultLogClearLog(std::int32_t session, std::uint16_t faultNumber,
                                                 const tCompressedPath& ref, int timeoutMs) {
  return FaultNumberCall<CRespBuffer, CFaultLogClearLogReq>(session, kAcsiFaultLogClearLog, faultNumber, ref,
                                                            timeoutMs);
}
CRespBufferPtr<CRespBuffer> AcsiSetUrcbValues(std::int32_t session, const CSetRCBValuesReq& request, int timeoutMs) {
  return SyncCall<CRespBuffer>(session, kAcsiSetUrcbValues, timeoutMs, [&](CReqBuffer* r) {
    if (auto* q = As<CSetRCBValuesReq>(r)) *q = request;
  });
}
CRespBufferPtr<CGetDataDefinitionResp> AcsiGetDataDefinition(std::int32_t session, const tCompressedPath& ref,
                                                             int timeoutMs) {
  return RefOnly<CGetDataDefinitionResp>(session, kAcsiGetDataDefinition, ref, timeoutMs);
}
CRespBufferPtr<CGetRcdServerDirectoryResp> AcsiGetRcdServerDirectory(std::int32_t session, int timeoutMs) {
  return SyncCall<CGetRcdServerDirectoryResp>(session, kAcsiGetRcdServerDirectory, timeoutMs, [](CReqBuffer*) {});
}
