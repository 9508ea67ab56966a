// Metadata factories with a fixed flags source and a filled C-to-SQL table,
// for the programs that drive the converters outside GoogleTest (the fuzz
// target, the benchmark).
#pragma once

#include "TypedDataWrapper/CToSqlConverterTableBuilder.h"
#include "TypedDataWrapper/IConversionFlagsSource.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

namespace ctosql_test {

// Gives a program without a test framework what it needs to convert: factories for metadata and
// holders, and a table from which it takes the builder at [source type][target type]. The flags
// answer from keepZeroFraction at the time of the question, so a change made after construction
// still counts for later questions.
struct FixedFlags : Talvik::Support::IConversionFlagsSource {
    bool keepZeroFraction = false;
    bool ShouldNumericToStringKeepLeadingZero() override { return false; }
    bool ShouldNumericToStringTruncateZero() override { return false; }
    bool IsPaddingIntervalLeadingField() override { return false; }
    bool IsKeepTimestampZeroFraction() override { return keepZeroFraction; }
    bool IsKeepTimeZeroFraction() override { return keepZeroFraction; }
};

struct CToSqlWorld {
    Talvik::Support::SqlDataTypeUtilities sqlUtilities;
    Talvik::Support::SqlTypeMetadataFactory metadataFactory{&sqlUtilities, Talvik::Support::ENC_UTF_8,
                                                            Talvik::Support::ENC_UTF_16LE};
    Talvik::Support::SqlCDataTypeUtilities cUtilities;
    Talvik::Support::SqlCTypeMetadataFactory cFactory{&cUtilities};
    Talvik::Support::SqlDataFactory dataFactory;
    FixedFlags flags;
    // The dimension must equal SqlConverterFactory::TABLE_DIMENSION. Cells the fill leaves alone
    // stay null, so test one before calling it.
    Talvik::Support::SqlConverterFactory::CToSqlBuilder table[81][81] = {};
    CToSqlWorld()
    {
        // Hands out the address of a member, so the world must outlive the use of its factories.
        metadataFactory.AssociateConversionFlagsSource(&flags);
        Talvik::Support::InitializeCToSqlConverterTable(nullptr, table);
    }
};

}  // namespace ctosql_test
