/*
 * Checks a tagged value that holds one of eight types: which getters accept it, and how it widens,
 * compares, prints, copies, swaps and is rebuilt from raw bytes. Attributes come from static
 * factory functions as raw pointers and are held in owning pointers. Misuse shows up in two ways:
 * a getter of the wrong type or bad raw bytes throws, and the tests inspect the exception, while
 * an unknown enum value passed to ToString or a null buffer ends the process and needs a death
 * test. The last tests cover reading integers out of a void pointer and the base type
 * description's refusal of custom fields.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "AttributeData.h"
#include "SupportException.h"
#include "TypedDataWrapper/TypeMetadata.h"

using namespace Talvik::Support;

namespace {

// Converts to UTF-8 so that wide text can be compared with plain literals and printed in failure
// messages.
std::string U8(const talvik_wstring& in_text) { return in_text.GetAsAnsiString(ENC_UTF_8); }

typedef AutoPtr<AttributeData> Attr;

// One attribute of every type.
std::vector<Attr> OneOfEach()
{
    // The order matters: ToStringOfEveryType pairs this list by index with its array of names. A
    // null pointer is a legal value for the pointer attribute.
    std::vector<Attr> all;
    all.emplace_back(AttributeData::MakeNewPointerAttributeData(nullptr));
    all.emplace_back(AttributeData::MakeNewWStringAttributeData(talvik_wstring("x")));
    all.emplace_back(AttributeData::MakeNewInt32AttributeData(1));
    all.emplace_back(AttributeData::MakeNewUInt32AttributeData(1));
    all.emplace_back(AttributeData::MakeNewInt16AttributeData(1));
    all.emplace_back(AttributeData::MakeNewUInt16AttributeData(1));
    all.emplace_back(AttributeData::MakeNewIntNativeAttributeData(1));
    all.emplace_back(AttributeData::MakeNewUIntNativeAttributeData(1));
    return all;
}

}  // namespace

// Tries eight getters on eight attributes. Of the 64 pairs, 13 are listed as accepted and the
// other 51 must throw.
TEST(AttributeData, GettersAcceptTheirTypeAndTheNarrowerOnes)
{
    struct Getter {
        const char* name;
        std::function<void(const AttributeData&)> call;
        std::set<AttributeType> accepted;
    };
    // A getter accepts a narrower type only where every value fits. GetInt32Value takes UINT16
    // because 65535 fits, but GetUInt32Value refuses INT16, which may be negative. The native
    // getters take the 32-bit type of their own signedness but not the 16-bit ones.
    const std::vector<Getter> getters = {
        {"GetInt16Value", [](const AttributeData& a) { a.GetInt16Value(); }, {ATTR_INT16}},
        {"GetUInt16Value", [](const AttributeData& a) { a.GetUInt16Value(); }, {ATTR_UINT16}},
        {"GetInt32Value", [](const AttributeData& a) { a.GetInt32Value(); },
         {ATTR_INT32, ATTR_INT16, ATTR_UINT16}},
        {"GetUInt32Value", [](const AttributeData& a) { a.GetUInt32Value(); },
         {ATTR_UINT32, ATTR_UINT16}},
        {"GetIntNativeValue", [](const AttributeData& a) { a.GetIntNativeValue(); },
         {ATTR_INT_NATIVE, ATTR_INT32}},
        {"GetUIntNativeValue", [](const AttributeData& a) { a.GetUIntNativeValue(); },
         {ATTR_UINT_NATIVE, ATTR_UINT32}},
        {"GetPointerValue", [](const AttributeData& a) { a.GetPointerValue(); }, {ATTR_POINTER}},
        {"GetWStringValue", [](const AttributeData& a) { a.GetWStringValue(); }, {ATTR_WSTRING}},
    };
    for (const Attr& attr : OneOfEach()) {
        for (const Getter& g : getters) {
            const std::string where = std::string(g.name) + " on " + U8(ToString(attr->GetType()));
            if (g.accepted.count(attr->GetType())) {
                EXPECT_NO_THROW(g.call(*attr)) << where;
                continue;
            }
            // A hand-written try block instead of EXPECT_THROW, because the contents of the
            // exception are checked too.
            try {
                g.call(*attr);
                ADD_FAILURE() << where << " did not throw";
            } catch (const InvalidOperationException& e) {
                EXPECT_EQ("InvalidOperation", U8(e.GetMessageKeyOrText())) << where;
                EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetStateKey());
                // ASSERT rather than EXPECT: the lines below index the parameters and would read
                // past the end if there were fewer than three.
                ASSERT_EQ(3u, e.GetMessageParams().size());
                // The message names the getter that was called, so a getter that forwards to
                // another one must still report its own name.
                EXPECT_EQ(g.name, U8(e.GetMessageParams()[0]));
                EXPECT_NE(std::string::npos, U8(e.GetMessageParams()[1]).find("AttributeData"));
                // The third parameter must be the text of a positive number; stoi itself throws if
                // it does not start with one.
                EXPECT_GT(std::stoi(U8(e.GetMessageParams()[2])), 0);
            }
        }
    }
}

TEST(AttributeData, WideningKeepsSignOrZeroExtends)
{
    // As 16 bits, -1 is 0xFFFF. Widening has to repeat the sign bit; filling with zeros would give
    // 65535.
    Attr minusOne(AttributeData::MakeNewInt16AttributeData(-1));
    EXPECT_EQ(-1, minusOne->GetInt32Value());
    EXPECT_EQ(-1, minusOne->GetInt16Value());
    // The same bits, 0xFFFF, but from an unsigned type, so the upper bits must be zero and the
    // result 65535 even when read as signed.
    Attr max16(AttributeData::MakeNewUInt16AttributeData(65535));
    EXPECT_EQ(65535, max16->GetInt32Value());
    EXPECT_EQ(65535u, max16->GetUInt32Value());
    // The minimum is written as a subtraction because 2147483648 does not fit in a 32-bit int, so
    // its negation would start from a wider type.
    Attr negative32(AttributeData::MakeNewInt32AttributeData(-2147483647 - 1));
    EXPECT_EQ(static_cast<intptr_t>(-2147483647 - 1), negative32->GetIntNativeValue());
    // With 64-bit pointers the upper half must be zero. Going through a signed 32-bit value would
    // turn this into all ones.
    Attr max32(AttributeData::MakeNewUInt32AttributeData(4294967295u));
    EXPECT_EQ(static_cast<uintptr_t>(4294967295u), max32->GetUIntNativeValue());
}

TEST(AttributeData, NativeAndPointerValuesArePointerSized)
{
    // All bits set except the lowest, so a value cut to 32 bits anywhere on the way is noticed on
    // a 64-bit build.
    const uintptr_t big = ~static_cast<uintptr_t>(0) - 1;
    int object = 0;
    Attr u(AttributeData::MakeNewUIntNativeAttributeData(big));
    Attr i(AttributeData::MakeNewIntNativeAttributeData(INTPTR_MIN));
    Attr p(AttributeData::MakeNewPointerAttributeData(&object));
    EXPECT_EQ(big, u->GetUIntNativeValue());
    EXPECT_EQ(INTPTR_MIN, i->GetIntNativeValue());
    EXPECT_EQ(&object, p->GetPointerValue());
    EXPECT_EQ(std::to_string(big), U8(u->ToString()));

    // Values that differ only above bit 31 stay apart (on 64-bit builds).
    Attr low(AttributeData::MakeNewUIntNativeAttributeData(big & 0xFFFFFFFFu));
    // On a 64-bit build the mask clears the upper half and the two must differ. On a 32-bit build
    // it removes nothing, so they must be equal.
    EXPECT_EQ(sizeof(uintptr_t) == 4, *low == *u);
}

TEST(AttributeData, ComparisonByTypeThenValue)
{
    // The number is the same in both, so the results below depend on the type alone.
    Attr i32(AttributeData::MakeNewInt32AttributeData(5));
    Attr u32(AttributeData::MakeNewUInt32AttributeData(5));
    EXPECT_FALSE(*i32 == *u32);
    EXPECT_TRUE(*i32 != *u32);
    EXPECT_TRUE(*i32 < *u32);  // type 3 before type 4
    EXPECT_FALSE(*u32 < *i32);

    Attr big(AttributeData::MakeNewUInt32AttributeData(4294967295u));
    // Compared as signed, 4294967295 would be -1 and come before 5.
    EXPECT_TRUE(*u32 < *big);  // unsigned order
    Attr minus(AttributeData::MakeNewInt32AttributeData(-1));
    EXPECT_TRUE(*minus < *i32);  // signed order
    // Each remaining integer type gets its own pair, chosen so that a comparison with the wrong
    // signedness reverses the result. For example, -1 read as unsigned 16-bit is 65535, which is
    // not below 1.
    Attr minus16(AttributeData::MakeNewInt16AttributeData(-1));
    Attr one16(AttributeData::MakeNewInt16AttributeData(1));
    EXPECT_TRUE(*minus16 < *one16);
    Attr u16a(AttributeData::MakeNewUInt16AttributeData(1));
    Attr u16b(AttributeData::MakeNewUInt16AttributeData(65535));
    EXPECT_TRUE(*u16a < *u16b);
    Attr inNeg(AttributeData::MakeNewIntNativeAttributeData(-1));
    Attr inPos(AttributeData::MakeNewIntNativeAttributeData(1));
    EXPECT_TRUE(*inNeg < *inPos);
    Attr unHigh(AttributeData::MakeNewUIntNativeAttributeData(~static_cast<uintptr_t>(0)));
    Attr unLow(AttributeData::MakeNewUIntNativeAttributeData(1));
    EXPECT_TRUE(*unLow < *unHigh);

    Attr a(AttributeData::MakeNewWStringAttributeData(talvik_wstring("a")));
    Attr b(AttributeData::MakeNewWStringAttributeData(talvik_wstring("b")));
    // A separate string object with the same text, so equality has to compare contents and not
    // addresses.
    Attr a2(AttributeData::MakeNewWStringAttributeData(talvik_wstring("a")));
    EXPECT_TRUE(*a == *a2);
    EXPECT_TRUE(*a < *b);
    // Equal values are not less than each other, which a strict ordering requires.
    EXPECT_FALSE(*a < *a2);
}

TEST(AttributeData, ToStringOfEveryType)
{
    // The address is only printed, never dereferenced. Its bytes appear in little-endian order at
    // full pointer width: 0x1234 gives 34, then 12, then zeros, which makes 16 hex digits for an
    // eight-byte pointer.
    Attr p(AttributeData::MakeNewPointerAttributeData(reinterpret_cast<void*>(0x1234)));
    // Least significant byte first.
    const std::string expected =
        sizeof(void*) == 8 ? "0x3412000000000000" : "0x34120000";
    EXPECT_EQ(expected, U8(p->ToString()));
    // The smallest 16-bit value, whose magnitude 32768 does not fit in the type itself.
    EXPECT_EQ("-32768", U8(AutoPtr<AttributeData>(AttributeData::MakeNewInt16AttributeData(-32768))
                            ->ToString()));
    EXPECT_EQ("65535",
              U8(Attr(AttributeData::MakeNewUInt16AttributeData(65535))->ToString()));
    EXPECT_EQ("-7", U8(Attr(AttributeData::MakeNewInt32AttributeData(-7))->ToString()));
    EXPECT_EQ("4294967295",
              U8(Attr(AttributeData::MakeNewUInt32AttributeData(4294967295u))->ToString()));
    EXPECT_EQ("-3", U8(Attr(AttributeData::MakeNewIntNativeAttributeData(-3))->ToString()));
    EXPECT_EQ("n\xC3\xA4",
              U8(Attr(AttributeData::MakeNewWStringAttributeData(talvik_wstring(u8"n\u00e4")))
                     ->ToString()));

    // Must list the names in the order in which OneOfEach builds its attributes.
    const char* names[] = {"POINTER", "WSTRING", "INT32", "UINT32", "INT16", "UINT16",
                           "INT NATIVE", "UINT NATIVE"};
    std::vector<Attr> all = OneOfEach();
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(names[i], U8(ToString(all[i]->GetType())));
    // Type value 1 is not in use. The conversion ends the process, so the check runs in a child
    // process and matches its error output.
    EXPECT_DEATH(ToString(static_cast<AttributeType>(1)), "Invalid enum value 1");
}

TEST(AttributeData, IsAttributeType)
{
    // Runs past both ends of the range. Valid are 0 and 2 to 8, which makes eight types; 1 is a
    // gap, and -1, 9 and 10 lie outside.
    for (int t = -1; t <= 10; ++t)
        EXPECT_EQ(t == 0 || (t >= 2 && t <= 8), AttributeData::IsAttributeType(t)) << t;
}

TEST(AttributeData, CloneAndSwapOwnTheirStrings)
{
    Attr source(AttributeData::MakeNewWStringAttributeData(talvik_wstring("text")));
    Attr copy(source->Clone());
    // Compares the two addresses: the clone must have a string of its own.
    EXPECT_NE(source->GetWStringValue(), copy->GetWStringValue());
    // The source is destroyed before the copy is read. If the two shared one string, the next line
    // would read freed memory.
    source.Reset();
    EXPECT_EQ("text", U8(*copy->GetWStringValue()));

    for (const Attr& each : OneOfEach()) {
        Attr clone(each->Clone());
        EXPECT_EQ(each->GetType(), clone->GetType());
        EXPECT_TRUE(*each == *clone) << U8(ToString(each->GetType()));
    }

    Attr number(AttributeData::MakeNewInt16AttributeData(-4));
    // The two sides have different types, so the type tag must travel with the value. The string's
    // ownership moves to the other object, which then frees it.
    copy->Swap(*number);
    EXPECT_EQ(ATTR_INT16, copy->GetType());
    EXPECT_EQ(-4, copy->GetInt16Value());
    EXPECT_EQ(ATTR_WSTRING, number->GetType());
    EXPECT_EQ("text", U8(*number->GetWStringValue()));
}

TEST(AttributeData, StringConstructorTakesTheStringOver)
{
    AutoPtr<talvik_wstring> text(new talvik_wstring("abc"));
    // Fetched before the move, because the owning pointer is null afterwards.
    talvik_wstring* raw = text.Get();
    AttributeData attr(std::move(text));
    EXPECT_TRUE(text.IsNull());
    // The same address shows that the string was taken over and not copied.
    EXPECT_EQ(raw, attr.GetWStringValue());

    talvik_wstring* given = new talvik_wstring("given");
    // The factory that receives a raw pointer becomes its owner, so the string must come from new
    // and the test must not delete it.
    Attr owner(AttributeData::MakeNewWStringAttributeData(given));
    EXPECT_EQ(given, owner->GetWStringValue());
}

TEST(AttributeData, FromRawBytes)
{
    // Copies the value's bytes in the machine's own order, which is how the factory reads them
    // back. The returned vector is a temporary, but it lives until the end of the statement that
    // calls the factory.
    auto bytesOf = [](const auto& in_value) {
        std::vector<unsigned char> bytes(sizeof(in_value));
        std::memcpy(bytes.data(), &in_value, sizeof(in_value));
        return bytes;
    };
    Attr i16(AttributeData::MakeNewAttributeDataFromTalvikByte(
        ATTR_INT16, bytesOf(static_cast<int16_t>(-2)).data()));
    EXPECT_EQ(-2, i16->GetInt16Value());
    Attr u16(AttributeData::MakeNewAttributeDataFromTalvikByte(
        ATTR_UINT16, bytesOf(static_cast<uint16_t>(65000)).data()));
    EXPECT_EQ(65000, u16->GetUInt16Value());
    Attr i32(AttributeData::MakeNewAttributeDataFromTalvikByte(ATTR_INT32,
                                                               bytesOf(int32_t(-70000)).data()));
    EXPECT_EQ(-70000, i32->GetInt32Value());
    Attr u32(AttributeData::MakeNewAttributeDataFromTalvikByte(
        ATTR_UINT32, bytesOf(uint32_t(4000000000u)).data()));
    EXPECT_EQ(4000000000u, u32->GetUInt32Value());
    Attr in(AttributeData::MakeNewAttributeDataFromTalvikByte(ATTR_INT_NATIVE,
                                                              bytesOf(INTPTR_MIN).data()));
    EXPECT_EQ(INTPTR_MIN, in->GetIntNativeValue());
    Attr un(AttributeData::MakeNewAttributeDataFromTalvikByte(ATTR_UINT_NATIVE,
                                                              bytesOf(UINTPTR_MAX).data()));
    EXPECT_EQ(UINTPTR_MAX, un->GetUIntNativeValue());
    int object = 0;
    Attr p(AttributeData::MakeNewAttributeDataFromTalvikByte(
        ATTR_POINTER, bytesOf(static_cast<void*>(&object)).data()));
    EXPECT_EQ(&object, p->GetPointerValue());

    // A length and UTF-16 units; an odd last byte is dropped. The units pass
    // unchanged, a lone surrogate too.
    auto wideBytes = [&](int32_t in_length, const std::u16string& in_units) {
        std::vector<unsigned char> bytes = bytesOf(in_length);
        const unsigned char* units = reinterpret_cast<const unsigned char*>(in_units.data());
        bytes.insert(bytes.end(), units, units + in_units.size() * 2);
        return bytes;
    };
    // 0xD800 is a lone high surrogate, which a conversion to another encoding would reject or
    // replace.
    const std::u16string units = {u'a', 0x00E4, 0xD800, u'z'};
    Attr odd(AttributeData::MakeNewAttributeDataFromTalvikByte(ATTR_WSTRING,
                                                               wideBytes(5, units).data()));
    // Five bytes hold two whole units, and the fifth byte is dropped. ASSERT stops the test before
    // units that do not exist are indexed.
    ASSERT_EQ(2, odd->GetWStringValue()->GetLength());
    EXPECT_EQ(u'a', odd->GetWStringValue()->CodeUnitAt(0));
    EXPECT_EQ(0x00E4, odd->GetWStringValue()->CodeUnitAt(1));
    Attr whole(AttributeData::MakeNewAttributeDataFromTalvikByte(ATTR_WSTRING,
                                                                 wideBytes(8, units).data()));
    ASSERT_EQ(4, whole->GetWStringValue()->GetLength());
    EXPECT_EQ(0xD800, whole->GetWStringValue()->CodeUnitAt(2));
    Attr one(AttributeData::MakeNewAttributeDataFromTalvikByte(ATTR_WSTRING,
                                                               wideBytes(1, units).data()));
    // One byte holds no whole unit, so the result is an empty string, which is not the same as a
    // null one.
    EXPECT_FALSE(one->GetWStringValue()->IsNull());
    EXPECT_EQ(0, one->GetWStringValue()->GetLength());

    auto keyOf = [](AttributeType in_type, const std::vector<unsigned char>& in_bytes) {
        try {
            // Deletes the attribute if the call unexpectedly succeeds, so a failing test does not
            // leak as well.
            delete AttributeData::MakeNewAttributeDataFromTalvikByte(in_type, in_bytes.data());
        } catch (const ErrorException& e) {
            EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetStateKey());
            EXPECT_EQ(ODBC_ERROR, e.GetComponentId());
            EXPECT_EQ(-1, e.GetRowNumber());
            EXPECT_EQ(-1, e.GetColumnNumber());
            return U8(e.GetMessageKeyOrText());
        }
        // Built as a std::string because both return statements of the lambda must have the same
        // type.
        return std::string("no exception");
    };
    // Zero and negative lengths are refused, so one byte, tried above, is the smallest length
    // accepted.
    EXPECT_EQ("ProblemExtractingLength", keyOf(ATTR_WSTRING, wideBytes(0, units)));
    EXPECT_EQ("ProblemExtractingLength", keyOf(ATTR_WSTRING, wideBytes(-4, units)));
    // The value 1 is the gap between valid types and 9 is the first one past them. Unlike
    // ToString, this factory reports an unknown type with an exception.
    EXPECT_EQ("AttrTypeNotSupported", keyOf(static_cast<AttributeType>(1), wideBytes(8, units)));
    EXPECT_EQ("AttrTypeNotSupported", keyOf(static_cast<AttributeType>(9), wideBytes(8, units)));

    // A null buffer is treated as a programming error: an assertion ends the process and no
    // exception is thrown.
    EXPECT_DEATH(AttributeData::MakeNewAttributeDataFromTalvikByte(ATTR_INT32, nullptr),
                 "Assertion Failed: in_buffer");
}

TEST(AttributeData, VoidPtrConverterReadsTheLowBits)
{
    // The low 16 bits are 0x8001, which is -32767 signed and 32769 unsigned. The bits above them
    // are set, so a 16-bit read that failed to cut them off would give another value.
    void* arg = reinterpret_cast<void*>(static_cast<uintptr_t>(0xFFFF8001u));
    EXPECT_EQ(static_cast<int32_t>(0xFFFF8001u), VoidPtrConverter::GetInt32FromVoidPtr(arg));
    EXPECT_EQ(0xFFFF8001u, VoidPtrConverter::GetUInt32FromVoidPtr(arg));
    EXPECT_EQ(-32767, VoidPtrConverter::GetInt16FromVoidPtr(arg));
    EXPECT_EQ(0x8001, VoidPtrConverter::GetUInt16FromVoidPtr(arg));
    EXPECT_EQ(arg, VoidPtrConverter::GetHandleFromVoidPtr(arg));
    // Converted through the signed native type, so every bit of the pointer is set at either
    // width: -1 when read as signed, the maximum when unsigned.
    void* minusOne = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
    EXPECT_EQ(-1, VoidPtrConverter::GetIntNativeFromVoidPtr(minusOne));
    EXPECT_EQ(UINTPTR_MAX, VoidPtrConverter::GetUIntNativeFromVoidPtr(minusOne));
}

namespace {
// Overrides only CheckValidity, with an empty body, so SetField and GetField run as the base class
// defines them.
class PlainTypeMetadata : public TypeMetadata {
public:
    void CheckValidity() const override {}
};
}  // namespace

// The base description has no custom fields: SetField refuses the value and
// frees it (the leak checker sees any loss).
TEST(AttributeData, TypeMetadataSetFieldRefusesAndFreesTheValue)
{
    PlainTypeMetadata metadata;
    // The attribute is passed as a temporary owning pointer, so ownership goes into the call and
    // the test has nothing left to free after the throw.
    EXPECT_THROW(metadata.SetField(1, Attr(AttributeData::MakeNewWStringAttributeData(
                                          talvik_wstring("field")))),
                 InvalidOperationException);
    // Reading a custom field is refused with the same exception type, not answered with null.
    EXPECT_THROW(metadata.GetField(1), InvalidOperationException);
}
