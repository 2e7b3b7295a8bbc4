// The synchronous ACSI call interface: one function per service. Each takes
// the session id first and the time-out (ms, -1 for ever) last, builds a
// call record, submits it through the installed submission interface and
// blocks until the answer is there or the time-out ends.
//
// The holder returned is empty when no record could be made (no memory, no
// factory entry). Otherwise its response carries the outcome:
//   - service error 12 with the negative flag 1 when the call was refused:
//     the main board does not serve the code (7, 38 to 40, 42, 43, 57, 58,
//     60), no request telegram exists for it (QUERYLOGBYTIME,
//     QUERYLOGAFTER), or no submission interface is installed; no telegram
//     is sent for such a call;
//   - service error 12 when the time-out ended; the caller then holds a
//     response of its own, so a late answer can never change it under the
//     caller's eyes;
//   - otherwise the main board's answer.
// Value lists handed in are moved into the request, which owns them from
// then on (they stay with the caller when no record was made).
#pragma once

#include <cstdint>

#include "CAcsiData.h"
#include "CControl.h"
#include "CControlBlocks.h"
#include "CLogBodies.h"

using IEC61850::CRespBufferPtr;

CRespBufferPtr<IEC61850::CGetDataValResp> AcsiGetDataValues(std::int32_t session, const IEC61850::tCompressedPath& ref,
                                                             std::int32_t fc, int timeoutMs);
CRespBufferPtr<IEC61850::CGetDataValResp> AcsiGetViewSgValues(std::int32_t session,
                                                               const IEC61850::tCompressedPath& ref,
                                                               std::uint8_t viewSelector, std::int32_t fc,
                                                               int timeoutMs);
CRespBufferPtr<IEC61850::CGetDataValResp> AcsiGetViewDataValues(std::int32_t session,
                                                                 const IEC61850::tCompressedPath& ref,
                                                                 std::uint8_t viewSelector, std::int32_t fc,
                                                                 int timeoutMs);
CRespBufferPtr<IEC61850::CGetDataValResp> AcsiGetViewDataValuesEx(std::int32_t session,
                                                                   const IEC61850::tCompressedPath& ref,
                                                                   std::int32_t pairFirst, std::int32_t pairSecond,
                                                                   std::uint8_t viewSelector, std::int32_t fc,
                                                                   int timeoutMs);
CRespBufferPtr<IEC61850::CRespBuffer> AcsiSetDataValues(std::int32_t session, const IEC61850::tCompressedPath& ref,
                                                         std::int32_t fc, IEC61850::CValueList& values, int timeoutMs,
                                                         std::uint8_t flag);
CRespBufferPtr<IEC61850::CRespBuffer> AcsiSetSgValues(std::int32_t session, const IEC61850::tCompressedPath& ref,
                                                       std::int32_t fc, IEC61850::CValueList& values, int timeoutMs);
CRespBufferPtr<IEC61850::CRespBuffer> AcsiSetViewDataValues(std::int32_t session,
                                                             const IEC61850::tCompressedPath& ref,
                                                             std::uint8_t viewSelector, std::int32_t fc,
                                                             IEC61850::CValueList& values, int timeoutMs,
                                                             std::uint8_t flag);
CRespBufferPtr<IEC61850::CRespBuffer> AcsiSetViewSgValues(std::int32_t session, const IEC61850::tCompressedPath& ref,
                                                           std::uint8_t viewSelector, std::int32_t fc,
                                                           IEC61850::CValueList& values, int timeoutMs);
CRespBufferPtr<IEC61850::CQueryLogResp> AcsiQueryLogByTime(std::int32_t session, const IEC61850::tCompressedPath& ref,
                                                            const CUtcTimeStamp* start, const CUtcTimeStamp* end,
                                                            int timeoutMs);
CRespBufferPtr<IEC61850::CQueryLogResp> AcsiQueryLogAfter(std::int32_t session, const IEC61850::tCompressedPath& ref,
                                                           const CUtcTimeStamp* start, const std::uint32_t* entryId,
                                                           int timeoutMs, std::uint32_t unused = 0);
CRespBufferPtr<IEC61850::CQueryLogResp> AcsiFaultLogQueryLogByTime(std::int32_t session, std::uint32_t faultNumber,
                                                                    const IEC61850::tCompressedPath& ref,
                                                                    const CUtcTimeStamp* start,
                                                                    const CUtcTimeStamp* end, int timeoutMs);
CRespBufferPtr<IEC61850::CQueryLogResp> AcsiFaultLogQueryLogAfter(std::int32_t session, std::uint32_t faultNumber,
                                                                   const IEC61850::tCompressedPath& ref,
                                                                   const CUtcTimeStamp* start,
                                                                   const std::uint32_t* entryId, int timeoutMs,
                                                                   std::uint32_t unused = 0);
CRespBufferPtr<IEC61850::CCtlModelResp> AcsiSelectWithValue(std::int32_t session, const IEC61850::CCtlModelReq& request,
                                                             std::uint32_t cmdTermRegId, int timeoutMs);
CRespBufferPtr<IEC61850::CCtlModelResp> AcsiCancel(std::int32_t session, const IEC61850::CCtlModelReq& request,
                                                    std::uint32_t cmdTermRegId, int timeoutMs);
CRespBufferPtr<IEC61850::CCtlModelResp> AcsiOperate(std::int32_t session, const IEC61850::CCtlModelReq& request,
                                                     std::uint32_t cmdTermRegId, int timeoutMs);
CRespBufferPtr<IEC61850::CCtlModelResp> AcsiTimeActivatedOperate(std::int32_t session,
                                                                  const IEC61850::CCtlModelReq& request,
                                                                  std::uint32_t cmdTermRegId, int timeoutMs);
CRespBufferPtr<IEC61850::CGetSGValuesResp> AcsiGetSgValues(std::int32_t session, const IEC61850::tCompressedPath& ref,
                                                            std::int32_t fc, int timeoutMs);
CRespBufferPtr<IEC61850::CRespBuffer> AcsiConfirmEditSgValues(std::int32_t session,
                                                               const IEC61850::tCompressedPath& ref, int timeoutMs);
CRespBufferPtr<IEC61850::CGetSGCBValuesResp> AcsiGetSgcbValues(std::int32_t session,
                                                                const IEC61850::tCompressedPath& ref, std::int32_t fc,
                                                                int timeoutMs);
CRespBufferPtr<IEC61850::CRespBuffer> AcsiSelectActiveSg(std::int32_t session, const IEC61850::tCompressedPath& ref,
                                                          std::uint8_t settingGroup, int timeoutMs);
CRespBufferPtr<IEC61850::CRespBuffer> AcsiSelectEditSg(std::int32_t session, const IEC61850::tCompressedPath& ref,
                                                        std::uint8_t settingGroup, int timeoutMs);
CRespBufferPtr<IEC61850::CRespBuffer> AcsiCancelEditSg(std::int32_t session, const IEC61850::tCompressedPath& ref,
                                                        int timeoutMs);
CRespBufferPtr<IEC61850::CGetLogStatusValuesResp> AcsiGetLogStatusValues(std::int32_t session,
                                                                          const IEC61850::tCompressedPath& ref,
                                                                          int timeoutMs);
CRespBufferPtr<IEC61850::CGetLogStatisticResp> AcsiGetLogStatistic(std::int32_t session,
                                                                    const IEC61850::tCompressedPath& ref,
                                                                    int timeoutMs);
CRespBufferPtr<IEC61850::CGetLogStatusValuesResp> AcsiFaultLogGetLogStatusValues(std::int32_t session,
                                                                                  std::uint32_t faultNumber,
                                                                                  const IEC61850::tCompressedPath& ref,
                                                                                  int timeoutMs);
CRespBufferPtr<IEC61850::CGetLogStatisticResp> AcsiFaultLogGetLogStatistic(std::int32_t session,
                                                                            std::uint32_t faultNumber,
                                                                            const IEC61850::tCompressedPath& ref,
                                                                            int timeoutMs);
CRespBufferPtr<IEC61850::CSelectResp> AcsiSelect(std::int32_t session, const IEC61850::tCompressedPath& ref,
                                                  int timeoutMs);
CRespBufferPtr<IEC61850::CRespBuffer> AcsiClearLog(std::int32_t session, const IEC61850::tCompressedPath& ref,
                                                    int timeoutMs);
CRespBufferPtr<IEC61850::CRespBuffer> AcsiFaultLogClearLog(std::int32_t session, std::uint16_t faultNumber,
                                                            const IEC61850::tCompressedPath& ref, int timeoutMs);
CRespBufferPtr<IEC61850::CRespBuffer> AcsiSetUrcbValues(std::int32_t session, const IEC61850::CSetRCBValuesReq& request,
                                                         int timeoutMs);
CRespBufferPtr<IEC61850::CGetDataDefinitionResp> AcsiGetDataDefinition(std::int32_t session,
                                                                        const IEC61850::tCompressedPath& ref,
                                                                        int timeoutMs);
CRespBufferPtr<IEC61850::CGetRcdServerDirectoryResp> AcsiGetRcdServerDirectory(std::int32_t session, int timeoutMs);

// Shared bodies of the call groups (codes 7, 39, 60; 8, 18, 40, 61; 30, 31,
// 38, 58; 45 to 49): an empty holder for a code outside the group.
CRespBufferPtr<IEC61850::CGetDataValResp> AcsiGetValuesEx(std::int32_t session, std::int32_t code,
                                                           const IEC61850::tCompressedPath& ref, bool withPair,
                                                           std::int32_t pairFirst, std::int32_t pairSecond,
                                                           std::uint8_t viewSelector, std::int32_t fc, int timeoutMs);
CRespBufferPtr<IEC61850::CRespBuffer> AcsiSetValues(std::int32_t session, std::int32_t code,
                                                     const IEC61850::tCompressedPath& ref, std::uint8_t viewSelector,
                                                     std::int32_t fc, IEC61850::CValueList& values, int timeoutMs,
                                                     std::uint8_t flag);
CRespBufferPtr<IEC61850::CQueryLogResp> AcsiQueryLog(std::int32_t session, std::int32_t code,
                                                      std::uint32_t faultNumber, const IEC61850::tCompressedPath& ref,
                                                      const CUtcTimeStamp* start, const CUtcTimeStamp* end,
                                                      const std::uint32_t* entryId, int timeoutMs);
CRespBufferPtr<IEC61850::CCtlModelResp> AcsiControl(std::int32_t session, std::int32_t code,
                                                     const IEC61850::CCtlModelReq& request,
                                                     std::uint32_t cmdTermRegId, int timeoutMs);
