// libFuzzer target: arbitrary catalog arguments (quotes, escapes, commas,
// wildcards, NULLs, 16-bit values, too few or extra arguments) through
// DSIDataEngine::MakeNewMetadataResult for every catalog table, ODBC 2 and 3,
// with and without SQL_ATTR_METADATA_ID and filtering, over a source whose
// rows hold the same kinds of text; every row and cell is read. Only the
// catalog failures listed below may escape. Built with -DPLENTH_BUILD_FUZZ=ON
// and clang; run by hand, for example:
//   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DPLENTH_BUILD_FUZZ=ON \
//       -DPLENTH_BUILD_TESTS=ON -DPLENTH_SERVER_TESTS=OFF
//   cmake --build build/fuzz -j3 --target dsi_catalog_fuzz
//   build/fuzz/tests/DSI/dsi_catalog_fuzz -max_total_time=300 -max_len=200
#include <sql.h>
#include <sqlucode.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CatalogFixture.h"
#include "DSIDataEngine.h"
#include "DSIMetadataColumnDefinitions.h"
#include "DSIMetadataSource.h"
#include "DSITypeUtilities.h"
#include "IColumn.h"
#include "IColumns.h"
#include "IResult.h"
#include "SingletonWrapperT.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using namespace Talvik::DSI;
using Talvik::Support::AutoPtr;
using Talvik::Support::SqlData;
using Talvik::Support::talvik_wstring;
using Talvik::Support::Variant;

namespace {

const wchar_t* const g_texts[] = {L"ORDERS", L"Orders", L"Orders ", L"ORD_RS", L"a%b", L"a_b",
                                  L"a\\b", L"\"My Table\"", L"TABLE", L"VIEW", L"", L" "};

// Every tag: text for character columns, a number for 16-bit ones.
class FuzzSource : public DSIMetadataSource {
public:
    FuzzSource(const DSIMetadataRestrictions& in_map, uint32_t in_seed)
        : DSIMetadataSource(in_map), m_seed(in_seed)
    {
    }
    void CloseCursor() override { m_row = -1; }
    bool Move(DSIDirection, intptr_t) override { return ++m_row < 6; }
    bool GetMetadata(DSIOutputMetadataColumnTag in_tag, SqlData* io_data, intptr_t in_offset,
                     intptr_t in_maxSize) override
    {
        const uint32_t pick = (m_seed >> (m_row % 8)) + static_cast<uint32_t>(in_tag) * 7 + m_row;
        const DSIOutputMetadataColumnDefinition* definition = DSIMetadataColumnDefinitions::Find(in_tag);
        const bool isText = definition && (definition->m_sqlType == SQL_WVARCHAR ||
                                           definition->m_sqlType == SQL_WCHAR);
        const bool isNumber = definition && definition->m_sqlType == SQL_SMALLINT;
        // Other types are NULL.
        if (pick % 5 == 0 || (!isText && !isNumber)) {
            io_data->SetNull(true);
            return false;
        }
        if (isNumber) {
            io_data->SetNull(false);
            *static_cast<int16_t*>(io_data->GetBuffer()) = static_cast<int16_t>(pick % 5 - 1);
            return false;
        }
        const talvik_wstring text(g_texts[pick % (sizeof(g_texts) / sizeof(g_texts[0]))]);
        return DSITypeUtilities::OutputWVarCharStringData(&text, io_data, static_cast<int32_t>(in_offset),
                                                          static_cast<int32_t>(in_maxSize));
    }

private:
    uint32_t m_seed;
    int m_row = -1;
};

class FuzzEngine : public DSIDataEngine {
public:
    FuzzEngine(IStatement* in_statement, uint32_t in_seed, bool in_noSource)
        : DSIDataEngine(in_statement), m_seed(in_seed), m_noSource(in_noSource)
    {
    }
    DSIMetadataSource* MakeNewMetadataTable(DSIMetadataTableID, DSIMetadataRestrictions& in_map,
                                            const talvik_wstring&, const talvik_wstring&, bool) override
    {
        return m_noSource ? nullptr : new FuzzSource(in_map, m_seed);
    }

private:
    uint32_t m_seed;
    bool m_noSource;
};

// Which arguments of each table are 16-bit ('I'); the others are text.
const char* const g_signatures[] = {"TTTT", "", "", "", "TTT", "TTTT", "TTTT", "TTTTTT", "TTT",
                                    "ITTTII", "TTTII", "TTT", "TTTT", "I", "TT", "TTT", "TTTT", "TTTT"};

// Reads the input from its start; zeros once it has run out.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
};

// A text argument: NULL, or up to 12 characters from an alphabet of quotes,
// escapes, separators, wildcards, blanks and letters (some outside ASCII).
Variant TextArgument(Reader& io_in)
{
    const uint8_t head = io_in.Byte();
    if (head % 7 == 0)
        return Variant();
    static const wchar_t alphabet[] = L"\\%_,'\" aAbBoOrRdDtT#\u00e9\u4e2d";
    std::wstring text;
    for (size_t n = head % 13; n > 0; --n)
        text += alphabet[io_in.Byte() % (sizeof(alphabet) / sizeof(alphabet[0]) - 1)];
    return Variant(talvik_wstring(text));
}

bool Expected(const Talvik::Support::ErrorException& in_e, bool in_oledb)
{
    const std::string key = cattest::U8(in_e.GetMessageKeyOrText());
    // The schema rowsets take the type restriction as an unsigned OLE DB type.
    if (in_oledb && key == "StrToNumConvFailedUnsigned")
        return true;
    for (const char* allowed : {"InvalidMetadataTableID", "CatFnTooFewFilters", "InvalidFilterVal",
                                "InvalidEscapeChar", "InvalidEscapeSequence", "FuncNotSupported"}) {
        if (key == allowed)
            return true;
    }
    return false;
}

}  // namespace

// The process-wide value model that driver start-up installs; the schema-rowset
// adapters ask for it.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using namespace Talvik::Support;
    SingletonWrapperT<SqlDataTypeUtilities>::SetInstance(new SqlDataTypeUtilities());
    SingletonWrapperT<SqlTypeMetadataFactory>::SetInstance(new SqlTypeMetadataFactory());
    SingletonWrapperT<SqlDataFactory>::SetInstance(new SqlDataFactory());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    Reader in{in_data, in_size};
    const uint8_t options = in.Byte();
    cattest::CatalogSettings settings;
    settings.odbcVersion = (options & 1) ? 2 : 3;
    settings.filtering = (options & 2) ? 0 : 1;
    settings.apiValue = (options & 4) ? 3 : 0;
    const bool identifierFlag = (options & 8) != 0;
    const bool noSource = (options & 16) != 0;
    static std::unique_ptr<cattest::CatalogWorld> worlds[8];
    std::unique_ptr<cattest::CatalogWorld>& world = worlds[options & 7];
    if (!world) {
        world.reset(new cattest::CatalogWorld(settings));
        world->driver.log.SetLogLevel(Talvik::Support::LOG_OFF);
    }

    const uint8_t tableByte = in.Byte();
    // Mostly the 18 tables, sometimes one beyond them.
    const int32_t table = tableByte < 240 ? tableByte % 18 : static_cast<int8_t>(tableByte);
    const std::string signature = table >= 0 && table < 18 ? g_signatures[table] : "TTT";
    // One argument fewer or more than the table takes, now and then.
    size_t count = signature.size();
    const uint8_t countByte = in.Byte();
    if (countByte % 9 == 0 && count > 0)
        --count;
    else if (countByte % 9 == 1)
        ++count;
    std::vector<Variant> arguments;
    for (size_t i = 0; i < count; ++i) {
        // Type information takes 16-bit values only, extra ones included.
        const bool isNumber = i < signature.size() ? signature[i] == 'I' : table == DSI_META_TYPE_INFO;
        if (isNumber) {
            const uint8_t low = in.Byte();
            arguments.push_back(Variant(static_cast<short>((in.Byte() << 8) | low)));
        } else {
            arguments.push_back(TextArgument(in));
        }
    }
    const Variant escape = TextArgument(in);
    const Variant quote = TextArgument(in);
    const uint32_t seed = (in.Byte() << 8) | in.Byte();

    FuzzEngine engine(world->statement.get(), seed, noSource);
    try {
        AutoPtr<IResult> result(engine.MakeNewMetadataResult(
            static_cast<DSIMetadataTableID>(table), arguments,
            escape.GetWStringValue().IsNull() ? talvik_wstring(L"") : escape.GetWStringValue(),
            quote.GetWStringValue().IsNull() ? talvik_wstring(L"") : quote.GetWStringValue(), identifierFlag));
        IColumns* columns = result->GetSelectColumns();
        while (result->Move(DSI_DIR_NEXT, 0)) {
            for (uint16_t c = 0; c < columns->GetColumnCount(); ++c) {
                AutoPtr<SqlData> data(
                    Talvik::Support::SqlDataFactory().CreateNewSqlData(*columns->GetColumn(c)->GetMetadata()));
                result->RetrieveData(c, data.Get(), 0, -1);
            }
        }
        uint64_t rows = 0;
        result->GetRowCount(rows);
    } catch (const Talvik::Support::ErrorException& e) {
        if (!Expected(e, settings.apiValue == 3)) {
            std::fprintf(stderr, "unexpected failure: %s\n", cattest::U8(e.GetMessageKeyOrText()).c_str());
            std::abort();
        }
    }
    return 0;
}
