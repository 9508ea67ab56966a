// Which character converter a column and a binding get, and with what room.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "TypedDataWrapper/ConversionFunctors/NumberTextFunctor.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlToCBulkConverter.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using namespace Talvik::Support;

namespace {

// Checks which concrete converter the two character factories build for a source and target, and
// which inputs its functor receives; no text is converted. Each BuildCase goes through
// MakeCharacterPairBulkConverter, where equal encodings must give a plain copy of the unit's width
// and different ones a transcoding. The second half uses MakeTextCopyBulkConverter, where the C
// type decides instead and numbers get a wrapping functor. The proof is a dynamic_cast to the
// exact template type, followed by a look at its public fields.
struct BuildCase {
    const char* name;
    int16_t sqlType;
    EncodingType sqlEncoding;
    int16_t cType;
    EncodingType cEncoding;
    int32_t fixedCapacity;  // 0: none
    int copyWidth;          // 0: transcoding
    int32_t room;           // the copy's element length
};

// The unit width N is part of the converter's type, so a copy of another width fails the cast just
// as a transcoding does. A null converter gives false too.
template <int N>
bool IsCopy(ISqlToCBulkConverter* in_converter, int32_t in_room)
{
    auto* c = dynamic_cast<SqlToCBulkConverter<CharToCharIdentEncCvtFunctor<N>, false>*>(in_converter);
    return c && c->m_functor.m_targetLength == in_room;
}

TEST(BulkCharBuild, ChoiceByEncodings)
{
    SqlDataTypeUtilities sqlUtilities;
    SqlTypeMetadataFactory sqlFactory{&sqlUtilities, ENC_UTF_8, ENC_UTF_16LE};
    SqlCDataTypeUtilities cUtilities;
    SqlCTypeMetadataFactory cFactory{&cUtilities};
    const BuildCase cases[] = {
        {"UTF-8 text into UTF-8 C CHAR", SQL_VARCHAR, ENC_UTF_8, SQL_C_CHAR, ENC_UTF_8, 0, 1, 40},
        {"fixed capacity wins", SQL_CHAR, ENC_UTF_8, SQL_C_CHAR, ENC_UTF_8, 6, 1, 6},
        {"UTF-16 both", SQL_WVARCHAR, ENC_UTF_16LE, SQL_C_WCHAR, ENC_UTF_16LE, 0, 2, 40},
        {"UTF-32 both", SQL_WLONGVARCHAR, ENC_UTF_32LE, SQL_C_WCHAR, ENC_UTF_32LE, 0, 4, 40},
        {"UTF-8 into UTF-16 C WCHAR", SQL_VARCHAR, ENC_UTF_8, SQL_C_WCHAR, ENC_UTF_16LE, 0, 0, 0},
        {"UTF-8 into Latin-1 C CHAR", SQL_LONGVARCHAR, ENC_UTF_8, SQL_C_CHAR, ENC_LATIN1, 0, 0, 0},
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        AutoPtr<SqlTypeMetadata> sql(sqlFactory.CreateNewSqlTypeMetadata(c.sqlType, false,
                                                                          TDW_BUFFER_OWNED));
        sql->SetEncoding(c.sqlEncoding);
        AutoPtr<SqlCTypeMetadata> target = cFactory.CreateNewSqlCTypeMetadata(c.cType);
        target->SetEncoding(c.cEncoding);
        // Every case is bound with 40 bytes, so a room of 40 shows that the octet length was used.
        // The case with a fixed capacity of 6 expects 6, which shows that it takes precedence over
        // the 40.
        target->SetOctetLength(40);
        if (c.fixedCapacity)
            target->SetFixedCapacity(c.fixedCapacity);
        AutoPtr<ISqlToCBulkConverter> converter = MakeCharacterPairBulkConverter(*sql, *target);
        // Stops the test here on a null converter, since the next line dereferences it.
        ASSERT_TRUE(converter.Get());
        EXPECT_TRUE(converter->UsesODBCConventionsForOutputLengths());
        if (c.copyWidth == 1) {
            EXPECT_TRUE(IsCopy<1>(converter.Get(), c.room));
        } else if (c.copyWidth == 2) {
            EXPECT_TRUE(IsCopy<2>(converter.Get(), c.room));
        } else if (c.copyWidth == 4) {
            EXPECT_TRUE(IsCopy<4>(converter.Get(), c.room));
        } else {
            auto* t = dynamic_cast<SqlToCBulkConverter<CharToFromWCharCvtFunctor, false>*>(
                converter.Get());
            ASSERT_TRUE(t);
            EXPECT_EQ(t->m_functor.m_sourceEncoding, c.sqlEncoding);
            EXPECT_EQ(t->m_functor.m_targetEncoding, c.cEncoding);
            // Building must not create the stream converter yet.
            EXPECT_FALSE(t->m_functor.m_streamConverter.Get());
        }
    }

    // Other server text: C CHAR is always a byte copy, C WCHAR a transcoding;
    // a number's text goes through the whole-digit check first.
    AutoPtr<SqlTypeMetadata> numeric(sqlFactory.CreateNewSqlTypeMetadata(SQL_NUMERIC, false,
                                                                          TDW_BUFFER_OWNED));
    numeric->SetEncoding(ENC_UTF_8);
    AutoPtr<SqlTypeMetadata> date(sqlFactory.CreateNewSqlTypeMetadata(SQL_TYPE_DATE, false,
                                                                       TDW_BUFFER_OWNED));
    date->SetEncoding(ENC_UTF_8);
    AutoPtr<SqlCTypeMetadata> narrow = cFactory.CreateNewSqlCTypeMetadata(SQL_C_CHAR);
    narrow->SetEncoding(ENC_LATIN1);
    narrow->SetOctetLength(12);
    // The temporary AutoPtr lives until the end of the full expression, so the raw pointer is
    // still valid inside IsCopy. The source is UTF-8 and the target Latin-1, yet a byte copy is
    // expected.
    EXPECT_TRUE(IsCopy<1>(MakeTextCopyBulkConverter(*date, *narrow).Get(), 12));
    typedef NumberTextFunctor<CharToCharIdentEncCvtFunctor<1>> NumberCopy;
    AutoPtr<ISqlToCBulkConverter> n = MakeTextCopyBulkConverter(*numeric, *narrow);
    auto* copy = dynamic_cast<SqlToCBulkConverter<NumberCopy, false>*>(n.Get());
    ASSERT_TRUE(copy);
    // NumberTextFunctor wraps the plain functor as m_text, so the room of 12 is read one level
    // deeper.
    EXPECT_EQ(copy->m_functor.m_text.m_targetLength, 12);
    AutoPtr<SqlCTypeMetadata> wide = cFactory.CreateNewSqlCTypeMetadata(SQL_C_WCHAR);
    // Source and target are both UTF-8 here. The pair factory above copies in such a case; this
    // one must still transcode, because the target is C WCHAR.
    wide->SetEncoding(ENC_UTF_8);
    AutoPtr<ISqlToCBulkConverter> w = MakeTextCopyBulkConverter(*date, *wide);
    auto* t = dynamic_cast<SqlToCBulkConverter<CharToFromWCharCvtFunctor, false>*>(w.Get());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->m_functor.m_sourceEncoding, ENC_UTF_8);
    EXPECT_EQ(t->m_functor.m_targetEncoding, ENC_UTF_8);
    typedef NumberTextFunctor<CharToFromWCharCvtFunctor> NumberTranscoding;
    AutoPtr<ISqlToCBulkConverter> nw = MakeTextCopyBulkConverter(*numeric, *wide);
    auto* nt = dynamic_cast<SqlToCBulkConverter<NumberTranscoding, false>*>(nw.Get());
    ASSERT_TRUE(nt);
    EXPECT_EQ(nt->m_functor.m_text.m_sourceEncoding, ENC_UTF_8);
    EXPECT_EQ(nt->m_functor.m_text.m_targetEncoding, ENC_UTF_8);
}

}  // namespace
