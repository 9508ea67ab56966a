// libFuzzer target for the server-text bulk converters: random text into a
// converter of each source kind (money included); a cell either converts or
// throws the row's error, and nothing is read or written out of bounds.
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
//         -DPLENTH_BUILD_FUZZ=ON -DPLENTH_BUILD_TESTS=ON
//   cmake --build build/fuzz --target bulk_fromtext_fuzz && build/fuzz/tests/BulkConversion/bulk_fromtext_fuzz
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ConnectionFixture.h"
#include "ErrorException.h"
#include "PGOSqlToCBulkBuilderFuncGenerator.h"
#include "PGOSqlToCBulkPairs.h"
#include "TDWTypeCodes.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using namespace Talvik::Support;
using tdw_test::TypeRow;
using tdw_test::kCTypes;
using tdw_test::kSqlTypes;
using Talvik::PostgreSQLODBC::PGOBulkFunctorKind;

namespace {

struct Pair {
    int s, c;
    PGOBulkFunctorKind kind;
};
#define FUZZ_PAIR(S, C, K) {S, C, PGOBulkFunctorKind::K},
const Pair kPairs[] = {PGO_SQLTOC_BULK_PAIRS(FUZZ_PAIR)};
#undef FUZZ_PAIR

struct World {
    conntest::ConnectionWorld world;
    Talvik::PostgreSQLODBC::PGOSqlToCBulkConverterFactory factory{*world.connection};
    SqlDataTypeUtilities sqlUtilities;
    SqlTypeMetadataFactory sqlMeta{&sqlUtilities, ENC_UTF_8, ENC_UTF_16LE};
    SqlCDataTypeUtilities cUtilities;
    SqlCTypeMetadataFactory cMeta{&cUtilities};
    std::vector<const Pair*> pairs;

    World()
    {
        for (const Pair& p : kPairs)
            if (p.kind == PGOBulkFunctorKind::FROM_TEXT)
                pairs.push_back(&p);
    }
};

int SqlCode(int in_number, bool& out_unsigned)
{
    for (const TypeRow& row : kSqlTypes)
        if (row.number == in_number) {
            out_unsigned = !row.isSigned;
            return row.code;
        }
    std::abort();
}

int CCode(int in_number)
{
    for (const TypeRow& row : kCTypes)
        if (row.number == in_number)
            return row.code;
    std::abort();
}

struct NullListener : IBulkConversionListener {
    uint32_t counter = 0;
    void Post(const ConversionResult&) override {}
    const uint32_t& GetRowNumberSource() const override { return counter; }
    void RegisterRowNumberSource(const uint32_t&) override {}
    void Reset() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    static World* w = new World();
    if (in_size < 3)
        return 0;
    // Byte 0: the pair; byte 1: the element length and the money flag; the
    // rest: cells split at 0xFF.
    const Pair& p = *w->pairs[in_data[0] % w->pairs.size()];
    const int elementLength = in_data[1] & 0x7F;
    bool isUnsigned = false;
    const int code = SqlCode(p.s, isUnsigned);
    AutoPtr<SqlTypeMetadata> s(
        w->sqlMeta.CreateNewSqlTypeMetadata(static_cast<int16_t>(code), isUnsigned,
                                            TDW_BUFFER_OWNED));
    s->SetDataSourceType((in_data[1] & 0x80) ? 790 : 0);
    AutoPtr<SqlCTypeMetadata> c = w->cMeta.CreateNewSqlCTypeMetadata(static_cast<int16_t>(CCode(p.c)));
    c->SetOctetLength(static_cast<uint32_t>(elementLength));
    AutoPtr<ISqlToCBulkConverter> converter =
        w->factory.GetBuilder(p.s, p.c)(*w->world.connection, *s, *c);

    // Each cell in its own allocation, so a read past a cell is seen.
    std::vector<std::vector<char>> texts;
    size_t start = 2;
    for (size_t i = 2; i <= in_size; ++i) {
        if (i == in_size || in_data[i] == 0xFF) {
            texts.emplace_back(in_data + start, in_data + i);
            start = i + 1;
        }
    }
    std::vector<DataLengthColumn> cells;
    for (std::vector<char>& t : texts) {
        char* own = static_cast<char*>(std::malloc(t.size() ? t.size() : 1));
        if (!t.empty())
            std::memcpy(own, t.data(), t.size());
        cells.push_back({own, static_cast<int32_t>(t.size())});
    }
    AbstractColumnSegment segment{};
    segment.m_kind = COLSEG_DATA_LENGTH;
    segment.m_rowCount = static_cast<uint32_t>(cells.size());
    segment.m_cells = cells.data();
    std::vector<unsigned char> buffer(static_cast<size_t>(elementLength) * cells.size() + 64);
    std::vector<SQLLEN> slots(cells.size());
    NullListener listener;
    // Resume after a row that throws, as the bulk fetch does.
    uint32_t done = 0;
    while (done < cells.size()) {
        listener.counter = 0;
        const AbstractColumnSegment rest = SliceColumnSegment(segment, done);
        try {
            converter->Convert(rest, buffer.data() + done * static_cast<size_t>(elementLength),
                               elementLength, elementLength, slots.data() + done,
                               sizeof(SQLLEN), listener);
            break;
        } catch (const ErrorException&) {
            done += listener.counter + 1;
        }
    }
    for (const DataLengthColumn& cell : cells)
        std::free(const_cast<void*>(cell.m_data));
    return 0;
}
