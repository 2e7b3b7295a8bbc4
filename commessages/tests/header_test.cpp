#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "CComMessageHeader.h"
#include "CMsgReader.h"
#include "CMsgWriter.h"

using namespace ComMessages;

TEST(Header, DefaultsAndSize)
{
    CComMessageHeader h;
    EXPECT_EQ(h.GetSize(), 11u);
    EXPECT_EQ(h.m_HandlerType, 0);
    EXPECT_EQ(h.m_SenderLocation, 5u);
    EXPECT_EQ(h.m_TransactionSlot, 0);
    CComMessageHeader typed(2, 20);
    EXPECT_EQ(typed.m_HandlerType, 2);
    EXPECT_EQ(typed.m_MessageId, 20);
    EXPECT_EQ(typed.m_SenderLocation, 5u);
}

TEST(Header, WritesFieldsLittleEndianInWireOrder)
{
    CComMessageHeader h(2, 4);
    h.m_SenderLocation = 0x01020304;
    h.m_TransactionSlot = -100;
    h.m_BodyLength = 0xA0B0C0D0;
    CMsgWriter w;
    ASSERT_TRUE(h.Write(w));
    const std::vector<uint8_t> expected = {
        0x02,                   // handler type
        0x04,                   // message id
        0x04, 0x03, 0x02, 0x01, // sender location
        0x9C,                   // transaction slot -100
        0xD0, 0xC0, 0xB0, 0xA0, // body length
    };
    EXPECT_EQ(w.Bytes(), expected);

    CComMessageHeader back;
    ASSERT_TRUE(back.Decode(w.Bytes().data(), 11));
    EXPECT_EQ(back.m_HandlerType, 2);
    EXPECT_EQ(back.m_MessageId, 4);
    EXPECT_EQ(back.m_SenderLocation, 0x01020304u);
    EXPECT_EQ(back.m_TransactionSlot, -100);
    EXPECT_EQ(back.m_BodyLength, 0xA0B0C0D0u);
}

TEST(Header, RefusesShortInput)
{
    const uint8_t bytes[10] = {};
    CComMessageHeader h(7, 7);
    EXPECT_FALSE(h.Decode(bytes, sizeof bytes));
    CMsgReader r(bytes, sizeof bytes);
    EXPECT_FALSE(h.Read(r));
    EXPECT_EQ(h.m_HandlerType, 7);  // untouched on failure
}

TEST(Cursor, StringsAndBounds)
{
    CMsgWriter w;
    w.WriteString("DARU");
    w.WriteI16(-2);
    EXPECT_EQ(w.Size(), 8u);
    EXPECT_EQ(CMsgWriter::StringSize("DARU"), 6u);

    CMsgReader r(w.Bytes().data(), w.Size());
    std::string s;
    int16_t v = 0;
    EXPECT_TRUE(r.ReadString(s));
    EXPECT_TRUE(r.ReadI16(v));
    EXPECT_EQ(s, "DARU");
    EXPECT_EQ(v, -2);
    EXPECT_TRUE(r.AtEnd());
    uint8_t extra;
    EXPECT_FALSE(r.ReadU8(extra));
    EXPECT_FALSE(r.Ok());

    // announced length beyond the data
    const uint8_t lying[] = {0x10, 0x00, 'a', 'b'};
    CMsgReader r2(lying, sizeof lying);
    EXPECT_FALSE(r2.ReadString(s));
    EXPECT_EQ(s, "DARU");
    // text longer than the caller allows
    CMsgReader r3(w.Bytes().data(), w.Size());
    EXPECT_FALSE(r3.ReadString(s, 3));
}
