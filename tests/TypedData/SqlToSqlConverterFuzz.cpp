// libFuzzer target: random bytes as narrow, UTF-16 or UTF-32 text through
// every SQL-to-SQL converter with a text source (numbers, exact numbers with
// random precision and scale, BIT, binary, GUID and the re-encodings), the
// GUID converters in both their forms.
// Input: converter (1 byte), text kind and target encoding (1), precision
// (1), scale (1), room of a small target (1), then the text.
#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "ErrorException.h"
#include "TDWTypeCodes.h"
#include "TypedDataWrapper/Conversions/ConversionResult.h"
#include "TypedDataWrapper/Conversions/SqlToSqlCharBinaryConverters.h"
#include "TypedDataWrapper/Conversions/SqlToSqlTextNumberConverters.h"
#include "TypedDataWrapper/SqlCData.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "TypedDataWrapper/SqlDataFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadataFactory.h"

using namespace Talvik::Support;

namespace {

// Feeds arbitrary bytes as text to a converter picked by the input and stops the process when a
// result carries an unknown state. The first five bytes choose the converter, encodings,
// precision, scale and the room of a small target, and the rest is the source text. Each accepted
// input is converted twice into an ordinary target; variable-length targets then get a run with
// little room, and GUID targets one from an application buffer. The factories and the converter
// table are built once and shared by all inputs, while values, metadata and the converter are new
// each time.
const EncodingType TEXT_KINDS[] = {ENC_UTF_8, ENC_UTF_16LE, ENC_UTF_32LE, ENC_LATIN1};

// The wide flag must agree with the converter the factory builds. It selects the type and encoding
// of the source and, for GUIDs, the concrete class the converter is cast to.
struct Cell {
    std::function<ISqlToSqlConverter*()> make;
    TDWType target;
    bool wideSource;
};

// The cast turns the concrete pointer into the common interface inside the lambda, so all rows
// share one function type. Each call creates a new converter that the caller owns.
template <typename T>
Cell Make(TDWType in_target, bool in_wide)
{
    return {[] { return static_cast<ISqlToSqlConverter*>(new T); }, in_target, in_wide};
}

// The position of a row is part of the input format, because the first input byte modulo the row
// count selects it. With 35 rows the bytes 0 and 35 both reach the first one. Adding, removing or
// moving rows makes stored inputs reach other converters.
std::vector<Cell> Cells()
{
    std::vector<Cell> cells = {
        Make<CharToNumCvt<signed char>>(TDW_SQL_STINYINT, false),
        Make<CharToNumCvt<unsigned char>>(TDW_SQL_UTINYINT, false),
        Make<CharToNumCvt<short>>(TDW_SQL_SSMALLINT, false),
        Make<CharToNumCvt<unsigned short>>(TDW_SQL_USMALLINT, false),
        Make<CharToNumCvt<int>>(TDW_SQL_SINTEGER, false),
        Make<CharToNumCvt<unsigned int>>(TDW_SQL_UINTEGER, false),
        Make<CharToNumCvt<long long>>(TDW_SQL_SBIGINT, false),
        Make<CharToNumCvt<unsigned long long>>(TDW_SQL_UBIGINT, false),
        Make<WCharToNumCvt<signed char>>(TDW_SQL_STINYINT, true),
        Make<WCharToNumCvt<unsigned char>>(TDW_SQL_UTINYINT, true),
        Make<WCharToNumCvt<short>>(TDW_SQL_SSMALLINT, true),
        Make<WCharToNumCvt<unsigned short>>(TDW_SQL_USMALLINT, true),
        Make<WCharToNumCvt<int>>(TDW_SQL_SINTEGER, true),
        Make<WCharToNumCvt<unsigned int>>(TDW_SQL_UINTEGER, true),
        Make<WCharToNumCvt<long long>>(TDW_SQL_SBIGINT, true),
        Make<WCharToNumCvt<unsigned long long>>(TDW_SQL_UBIGINT, true),
        Make<CharToExactNumCvt<char*>>(TDW_SQL_NUMERIC, false),
        Make<CharToExactNumCvt<char*>>(TDW_SQL_DECIMAL, false),
        Make<CharToExactNumCvt<wchar_t*>>(TDW_SQL_NUMERIC, true),
        Make<CharToExactNumCvt<wchar_t*>>(TDW_SQL_DECIMAL, true),
        Make<CharToApproxNumCvt<float>>(TDW_SQL_REAL, false),
        Make<CharToApproxNumCvt<double>>(TDW_SQL_DOUBLE, false),
        Make<WCharToApproxNumCvt<float>>(TDW_SQL_REAL, true),
        Make<WCharToApproxNumCvt<double>>(TDW_SQL_FLOAT, true),
        Make<CharToBitCvt<char*>>(TDW_SQL_BIT, false),
        Make<CharToBitCvt<wchar_t*>>(TDW_SQL_BIT, true),
        Make<VarLenToBinCvt<char*>>(TDW_SQL_VARBINARY, false),
        Make<VarLenToBinCvt<wchar_t*>>(TDW_SQL_VARBINARY, true),
        Make<CharToGuidCvt<char*>>(TDW_SQL_GUID, false),
        Make<CharToGuidCvt<wchar_t*>>(TDW_SQL_GUID, true),
        Make<CharToCharCvt<unsigned char*>>(TDW_SQL_WVARCHAR, false),
        Make<CharToCharCvt<unsigned char*>>(TDW_SQL_VARCHAR, false),
        Make<WCharToWCharCvt<wchar_t*>>(TDW_SQL_VARCHAR, true),
        Make<WCharToWCharCvt<wchar_t*>>(TDW_SQL_WVARCHAR, true),
        Make<IdentVarLenCvt>(TDW_SQL_VARCHAR, false),
    };
    return cells;
}

// The order of the members matters: each factory takes the address of a utilities object, and
// members are initialized in the order of their declaration.
struct World {
    SqlDataTypeUtilities utilities;
    SqlTypeMetadataFactory metadataFactory{&utilities, ENC_UTF_8, ENC_UTF_16LE};
    SqlCDataTypeUtilities cUtilities;
    SqlCTypeMetadataFactory cFactory{&cUtilities};
    SqlDataFactory dataFactory;
    std::vector<Cell> cells = Cells();
};

// A holder that grants at most a few bytes, to reach the cut paths.
class SmallSqlData : public SqlData {
public:
    // The storage is exactly as large as the room, so a write past the granted bytes leaves the
    // allocation, where a memory checker such as AddressSanitizer can notice it.
    SmallSqlData(SqlTypeMetadata* in_metadata, uint32_t in_room)
        : SqlData(in_metadata), m_room(in_room), m_bytes(in_room)
    {
    }
    // With no room at all the buffer is null, so a converter has to look at the granted length
    // before it writes.
    void* GetBuffer() override { return m_room ? m_bytes.data() : nullptr; }
    // A larger request is cut to the room without an error: with room 5, asking for 8 leaves a
    // length of 5. The caller learns of it only by reading the length back.
    void SetLength(uint32_t in_length) override { m_length = in_length < m_room ? in_length : m_room; }

private:
    uint32_t m_room;
    std::vector<unsigned char> m_bytes;
};

// The table is indexed by the distance from TDW_SQL_CHAR, so its rows must follow the order of the
// type codes without gaps, and the type passed in must not lie below that code. The caller owns
// the returned metadata.
std::unique_ptr<SqlTypeMetadata> Metadata(World& io_world, TDWType in_type)
{
    const tdw_test::TypeRow& row = tdw_test::kSqlTypes[in_type - TDW_SQL_CHAR];
    return std::unique_ptr<SqlTypeMetadata>(io_world.metadataFactory.CreateNewSqlTypeMetadata(
        static_cast<int16_t>(row.odbc), !row.isSigned, TDW_BUFFER_OWNED));
}

// Takes ownership of the result and deletes it. A null pointer is accepted; a state outside the
// known range traps, which libFuzzer records as a crash together with the input.
void Check(ConversionResult* in_result)
{
    std::unique_ptr<ConversionResult> result(in_result);
    if (result && (result->m_conversionState < CONV_LOGIC_ERROR ||
                   result->m_conversionState > CONV_CUSTOM_CHECK))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    static World world;
    // Fewer than five bytes cannot fill the control fields. Exactly five are enough and give an
    // empty text.
    if (in_size < 5)
        return 0;
    const Cell& cell = world.cells[in_data[0] % world.cells.size()];
    // A wide source uses the lowest bit to choose UTF-16 or UTF-32. A narrow one is Latin-1 when
    // both low bits are set and UTF-8 otherwise. The indexes depend on the order of TEXT_KINDS.
    const EncodingType sourceEncoding =
        cell.wideSource ? TEXT_KINDS[1 + (in_data[1] & 1)] : TEXT_KINDS[(in_data[1] & 3) == 3 ? 3 : 0];
    // Bits 2 and 3 choose the target encoding independently of the source: 0x0D gives 3 there,
    // Latin-1, and its low bits 01 mean UTF-8 for a narrow source and UTF-32 for a wide one.
    const EncodingType targetEncoding = TEXT_KINDS[(in_data[1] >> 2) & 3];
    const int16_t precision = static_cast<int16_t>(in_data[2] % 40);
    // The byte is read as signed and the remainder keeps its sign, so the scale runs from -39 to
    // 39; 0xFF gives -1. Negative scales and scales above the precision are thus tried as well.
    const int16_t scale = static_cast<int16_t>(static_cast<int8_t>(in_data[3]) % 40);
    const uint32_t room = in_data[4] % 48;
    const std::vector<uint8_t> text(in_data + 5, in_data + in_size);

    std::unique_ptr<SqlTypeMetadata> sourceMeta =
        Metadata(world, cell.wideSource ? TDW_SQL_WVARCHAR : TDW_SQL_VARCHAR);
    sourceMeta->SetEncoding(sourceEncoding);
    std::unique_ptr<SqlTypeMetadata> targetMeta = Metadata(world, cell.target);
    try {
        // Precision and scale are set for every target type, and a combination that is refused
        // with an ErrorException ends this input without counting as a failure.
        targetMeta->SetPrecision(precision);
        targetMeta->SetScale(scale);
    } catch (const ErrorException&) {
        return 0;  // metadata the factory refuses
    }
    if (cell.target >= TDW_SQL_CHAR && cell.target <= TDW_SQL_WLONGVARCHAR)
        targetMeta->SetEncoding(targetEncoding);

    // The data objects are given plain pointers to the metadata, which is declared earlier and so
    // outlives them.
    std::unique_ptr<SqlData> source(world.dataFactory.CreateNewSqlData(sourceMeta.get()));
    // The length is set before the buffer is fetched, so that there is room for the copy. It need
    // not be a multiple of 2 or 4, so wide sources can end in the middle of a character.
    source->SetLength(static_cast<uint32_t>(text.size()));
    // An empty vector may return a null pointer, and memcpy must not be given one even for zero
    // bytes.
    if (!text.empty())
        std::memcpy(source->GetBuffer(), text.data(), text.size());
    std::unique_ptr<SqlData> target(world.dataFactory.CreateNewSqlData(targetMeta.get()));
    std::unique_ptr<ISqlToSqlConverter> cvt(cell.make());
    Check(cvt->Convert(*source, *target));
    // Again with the same converter, then into a target with little room.
    Check(cvt->Convert(*source, *target));
    // Only targets of variable length can be cut. BIT has to be excluded by name because its code
    // lies inside this range.
    if (cell.target >= TDW_SQL_CHAR && cell.target <= TDW_SQL_LONGVARBINARY &&
        cell.target != TDW_SQL_BIT) {
        SmallSqlData small(targetMeta.get(), room);
        Check(cvt->Convert(*source, small));
    }
    // The application-value form of the GUID reader.
    if (cell.target == TDW_SQL_GUID) {
        SqlCData cSource(world.cFactory, cell.wideSource ? SQL_C_WCHAR : SQL_C_CHAR);
        cSource.GetMetadata()->SetEncoding(sourceEncoding);
        // The application value is given its own writable copy of the text, which stays alive
        // until the conversion below is done. An empty text is passed as a null buffer with length
        // 0.
        std::vector<uint8_t> buffer(text);
        cSource.SetBuffer(buffer.empty() ? nullptr : buffer.data());
        cSource.SetLength(static_cast<int32_t>(buffer.size()));
        // The two interfaces are separate bases, so the pointer first goes down to the concrete
        // class and from there up to the other interface. The downcast is not checked, which is
        // why the wide flag of the row has to be right.
        ICToSqlConverter* cForm = cell.wideSource
                                      ? static_cast<ICToSqlConverter*>(
                                            static_cast<CharToGuidCvt<wchar_t*>*>(cvt.get()))
                                      : static_cast<CharToGuidCvt<char*>*>(cvt.get());
        Check(cForm->Convert(cSource, *target));
    }
    return 0;
}
