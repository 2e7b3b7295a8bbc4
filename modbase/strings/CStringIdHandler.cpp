#include "CStringIdHandler.h"

#include "CStringIdConverter.h"
#include "CStringIdMessages.h"
#include "CallError.h"

using Orvanta::Korvelan::Scl::CStringIdConverter;

namespace SessionManager {

int32_t CStringIdHandler::IdOfTextCallback(const char* text) { return GetInstance().GetIdFromString(text); }

// The converter copies the text before this task asks again, so one buffer
// per task is enough for every caller to keep its own text: a text handed to
// one task is never overwritten by another task's question.
const char* CStringIdHandler::TextOfIdCallback(int32_t id)
{
    thread_local std::string text;
    if (!GetInstance().GetStringFromId(id, text))
        return nullptr;
    return text.c_str();
}

bool CStringIdHandler::IsValidCallback(int32_t id) { return GetInstance().IsValidId(id); }

int32_t CStringIdHandler::MergeCallback(int32_t ownMaxId) { return GetInstance().StartMergeWithMaster(ownMaxId); }

int32_t CStringIdHandler::MasterMaxCallback() { return GetInstance().GetMasterMaxId(); }

void CStringIdHandler::InstallCallbacks()
{
    if (CStringIdConverter* converter = CStringIdConverter::GetInstance())
        converter->SetCallbacks(&IdOfTextCallback, &TextOfIdCallback, &IsValidCallback, &MergeCallback,
                                &MasterMaxCallback);
}

CStringIdHandler::CStringIdHandler() { InstallCallbacks(); }

bool CStringIdHandler::Ask(ComMessages::CComMessage& request, ComMessages::CComMessage& response)
{
    // Requests and answers carry the type this handler was registered with.
    if (GetHandlerType() != 0) {
        request.Header().m_HandlerType = GetHandlerType();
        response.Header().m_HandlerType = GetHandlerType();
    }
    return SendAndWait(kMainBoard, request, response, m_TimeoutMs);
}

int32_t CStringIdHandler::GetIdFromString(const char* text)
{
    if (text == nullptr)
        return 0;
    CGetIdFromStrReqMsg request(text);
    CGetIdFromStrRespMsg response;
    return Ask(request, response) ? response.m_Value : 0;
}

bool CStringIdHandler::GetStringFromId(int32_t id, std::string& text)
{
    CGetStrFromIdReqMsg request(id);
    CGetStrFromIdRespMsg response;
    if (!Ask(request, response))
        return false;
    text = std::move(response.m_Text);
    return true;
}

bool CStringIdHandler::IsValidId(int32_t id)
{
    CIsValidIdReqMsg request(id);
    CIsValidIdRespMsg response;
    return Ask(request, response) && response.m_Valid != 0;
}

int32_t CStringIdHandler::StartMergeWithMaster(int32_t ownMaxId)
{
    CStartMergeWithMasterReqMsg request(ownMaxId);
    CStartMergeWithMasterRespMsg response;
    return Ask(request, response) ? response.m_Value : 0;
}

int32_t CStringIdHandler::GetMasterMaxId()
{
    CGetMaxStrIDFromReqMsg request;
    CGetMaxStrIDFromRespMsg response;
    return Ask(request, response) ? response.m_Value : 0;
}

bool InitializeStringIdSynchronisation(const char* overviewPath, const char* correctionPath)
{
    TracePrintf("Initialization StringIdHandler");
    if (!CStringIdHandler::GetInstance().Initialize()) {
        TracePrintf("--> SessionManager::CStringIdHandler::GetInstance() failed");
        return false;
    }
    CStringIdConverter::SynchronizeWithMasterCallback(overviewPath, correctionPath, nullptr);
    TracePrintf("StringID Synchronize Runned");
    return true;
}

} // namespace SessionManager
