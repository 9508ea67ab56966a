// The interval builders of character sources under a heap that refuses (this
// program replaces operator new with RefusingHeap.cpp): a builder whose
// converter or interval parser cannot be made lets std::bad_alloc through and
// keeps nothing; given the room, the converter it builds parses with its own
// parser.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "RefusingHeap.h"
#include "SqlToCConverterKit.h"

using namespace Talvik::Support;
using namespace tdw_test;

namespace {

TEST(SqlToCIntervalBuilderHeap, RefusedParserLeavesNothingBehind)
{
    ConverterEnvironment env;
    const FilledSqlToCTable table;
    // CHAR, VARCHAR and LONGVARCHAR (39 to 41), WCHAR (42); C INTERVAL DAY (21),
    // DAY TO SECOND (24) and YEAR TO MONTH (33).
    for (int s : {39, 40, 41, 42}) {
        for (int t : {21, 24, 33}) {
            SCOPED_TRACE(std::to_string(s) + " -> " + std::to_string(t));
            const SqlConverterFactory::SqlToCBuilder builder = table.At(s, t);
            ASSERT_NE(builder, nullptr);
            Source source = env.MakeSource(s);
            Target target(env.m_cMeta, t, 28);
            int refused = 0;
            AutoPtr<ISqlToCConverter> converter;
            for (long allowance = 0; allowance < 64 && !converter; ++allowance) {
                const long before = plenth_test::HeapBlocksOfThisThread();
                plenth_test::SetHeapAllowance(allowance);
                try {
                    converter = builder(*source.meta, target.Meta(), nullptr);
                    plenth_test::SetHeapAllowance(-1);
                } catch (const std::bad_alloc&) {
                    plenth_test::SetHeapAllowance(-1);
                    ++refused;
                    EXPECT_EQ(before, plenth_test::HeapBlocksOfThisThread()) << allowance;
                }
            }
            ASSERT_TRUE(converter);
            // The converter's storage and its parser: at least two refusals.
            EXPECT_GE(refused, 2);
            if (s == 42)
                source.SetBytes(std::string("1\0", 2));
            else
                source.SetBytes("1");
            AutoPtr<ConversionResult> result(converter->Convert(*source.data, target.data));
            EXPECT_EQ(CheckedState(result.Get()), "");
            EXPECT_EQ(target.data.GetConvertedLength(), 28);
        }
    }
}

}  // namespace
