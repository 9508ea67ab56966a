// libFuzzer target: random narrow and wide text with random target metadata
// through every character-source cell of the SQL-to-C table (the C CHAR and
// C WCHAR targets included). Input: source (1 byte), target (1), source
// encoding (1), octet length (2), precision (1), scale (1), leading
// precision (1), fixed capacity (1, 0 for none), then the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ErrorException.h"
#include "SqlToCConverterKit.h"

using namespace Talvik::Support;
using namespace tdw_test;

namespace {

const EncodingType ENCODINGS[] = {ENC_UTF_8, ENC_UTF_16LE, ENC_UTF_16BE, ENC_UTF_32LE,
                                  ENC_UTF_32BE, ENC_LATIN1};

struct World {
    ConverterEnvironment env;
    FilledSqlToCTable table;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    static World world;
    if (in_size < 9)
        return 0;
    const int source = 39 + in_data[0] % 6;
    const int target = in_data[1] % 36;
    SqlConverterFactory::SqlToCBuilder cell = world.table.At(source, target == 35 ? 0 : target);
    if (!cell)
        return 0;
    uint16_t octets;
    std::memcpy(&octets, in_data + 3, 2);
    Source value = world.env.MakeSource(source);
    if (source >= 42)
        value.meta->SetEncoding(ENCODINGS[in_data[2] % 6]);
    value.SetBytes(std::string(reinterpret_cast<const char*>(in_data + 9), in_size - 9));

    Target out(world.env.m_cMeta, target, octets % 512);
    out.Meta().SetPrecision(static_cast<int8_t>(in_data[5]));
    out.Meta().SetScale(static_cast<int8_t>(in_data[6]));
    out.Meta().SetLengthOrIntervalPrecision(in_data[7] % 12);
    if (in_data[8] != 0 && out.Meta().IsFixedLength())
        out.Meta().SetFixedCapacity(in_data[8] % 40);
    AutoPtr<ISqlToCConverter> converter = cell(*value.meta, out.Meta(), nullptr);
    for (int pass = 0; pass < 2; ++pass) {
        try {
            delete converter->Convert(*value.data, out.data);
        } catch (const ErrorException&) {
            // an error the caller turns into a diagnostic, not a fault
        }
        if (!out.CanaryIntact(std::max<size_t>(out.capacity, out.Meta().IsFixedLength()
                                                                 ? out.Meta().GetFixedCapacity()
                                                                 : 0)))
            __builtin_trap();
    }
    return 0;
}
