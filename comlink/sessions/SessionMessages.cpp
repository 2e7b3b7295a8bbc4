#include "SessionMessages.h"

using ComMessages::CMsgReader;
using ComMessages::CMsgWriter;

namespace SessionManager {

bool COpenSessionRequest::Read(CMsgReader& r)
{
    r.ReadU32(m_Location);
    r.ReadU8(m_Zero);
    r.ReadString(m_Name, kMaxSessionText);
    r.ReadU32(m_TimeoutMs);
    r.ReadU8(m_Flag);
    return r.Ok();
}

bool COpenSessionRequest::Write(CMsgWriter& w) const
{
    w.WriteU32(m_Location);
    w.WriteU8(m_Zero);
    w.WriteString(m_Name);
    w.WriteU32(m_TimeoutMs);
    w.WriteU8(m_Flag);
    return true;
}

bool CLocationIdMessage::Read(CMsgReader& r)
{
    r.ReadU32(m_Location);
    r.ReadU32(m_SessionId);
    return r.Ok();
}

bool CLocationIdMessage::Write(CMsgWriter& w) const
{
    w.WriteU32(m_Location);
    w.WriteU32(m_SessionId);
    return true;
}

bool CAccessRequest::Read(CMsgReader& r)
{
    r.ReadU32(m_Location);
    r.ReadU32(m_SessionId);
    r.ReadU8(m_First);
    r.ReadU8(m_Second);
    r.ReadU32(m_TimeoutMs);
    return r.Ok();
}

bool CAccessRequest::Write(CMsgWriter& w) const
{
    w.WriteU32(m_Location);
    w.WriteU32(m_SessionId);
    w.WriteU8(m_First);
    w.WriteU8(m_Second);
    w.WriteU32(m_TimeoutMs);
    return true;
}

bool CByteWordByte::Read(CMsgReader& r)
{
    r.ReadU8(m_First);
    r.ReadU32(m_Word);
    r.ReadU8(m_Last);
    return r.Ok();
}

bool CByteWordByte::Write(CMsgWriter& w) const
{
    w.WriteU8(m_First);
    w.WriteU32(m_Word);
    w.WriteU8(m_Last);
    return true;
}

bool CChangeAccessServerResponse::Read(CMsgReader& r)
{
    r.ReadU8(m_Valid);
    r.ReadU32(m_SessionId);
    r.ReadU8(m_Granted);
    r.ReadU8(m_Rights);
    return r.Ok();
}

bool CChangeAccessServerResponse::Write(CMsgWriter& w) const
{
    w.WriteU8(m_Valid);
    w.WriteU32(m_SessionId);
    w.WriteU8(m_Granted);
    w.WriteU8(m_Rights);
    return true;
}

bool CObserveAccessChangeResponse::Read(CMsgReader& r)
{
    r.ReadU8(m_Valid);
    r.ReadU32(m_SessionId);
    r.ReadU8(m_Changed);
    r.ReadU8(m_Value);
    r.ReadString(m_Text, kMaxSessionText);
    return r.Ok();
}

bool CObserveAccessChangeResponse::Write(CMsgWriter& w) const
{
    w.WriteU8(m_Valid);
    w.WriteU32(m_SessionId);
    w.WriteU8(m_Changed);
    w.WriteU8(m_Value);
    w.WriteString(m_Text);
    return true;
}

bool CSessionIdMessage::Read(CMsgReader& r)
{
    r.ReadU32(m_SessionId);
    return r.Ok();
}

bool CSessionIdMessage::Write(CMsgWriter& w) const
{
    w.WriteU32(m_SessionId);
    return true;
}

}  // namespace SessionManager
