// The rules that turn one parameter value into the text and type OID sent
// for it, and a described parameter's OID into its ODBC type. The session's
// parameter conversions apply them to each parameter source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "WireClient.h"

namespace Talvik {
namespace DSI {
class IParameterSource;
}

namespace PostgreSQLODBC {

struct PGOSettings;

namespace Impl {

// A value of the type (a number, a GUID) goes as its holder text, unchanged.
bool SendsHolderTextAsIs(int16_t in_sqlType);

// The text sent for a value of an ODBC SQL type, from its raw input bytes
// (character and binary types, BIT) or its holder text (the others).
// in_geometry: the slot is described, or declared by the procedure, as
// geometry or geography (3000, 3001): binary goes as upper-case hex;
// other binary values go as their bytes (SendsBytes). False for an
// unsupported type; out_null is set for a BIT without input.
bool ParameterText(int16_t in_sqlType, const char* in_input, size_t in_length, bool in_geometry,
                   std::string& out_text, bool& out_null);

// A value of the type goes in the binary format: bytea, its bytes as they
// are (binary types outside geometry slots). Octal-escaped text with no type
// would reach a parameter the server takes as text with its backslashes and
// digits instead of the bytes, and would grow a large value up to fourfold.
bool SendsBytes(int16_t in_sqlType, bool in_geometry);

// The OID sent for a slot of an ODBC SQL type: in_slotType is what the slot
// held before (the described type), in_procType the procedure's declared
// type, or -1 when the procedure types have no entry for the slot; in_noProcTypes
// when the procedure types are empty.
Oid ParameterOid(int16_t in_sqlType, Oid in_slotType, int64_t in_procType, bool in_noProcTypes);

// The OID that a parameter's declared type gives it without a value to
// send: a NULL, and a parameter whose type the statement alone does not
// tell. That of the type's values, so that a statement runs alike with a
// NULL and with a value ("? is null"); but 0, the server inferring it, for
// character and binary types, whose NULLs go into columns of any type (an
// application may declare every NULL as binary), and for types whose values
// cannot be sent.
Oid DeclaredTypeOid(int16_t in_sqlType);

bool IsCharacterType(int16_t in_sqlType);
bool IsBinaryType(int16_t in_sqlType);
bool IsGeometryOid(int64_t in_oid);

// 22021 "PGONulInCharacterParameter" when a value of a character type holds
// a NUL byte: the server's text cannot hold one, and a NUL would end the
// value early on its way.
void CheckCharacterValue(int16_t in_sqlType, const char* in_bytes, size_t in_length,
                         uint32_t in_number);

// A described parameter: its ODBC SQL type and the fields that the OID sets.
struct ParameterDescription {
    int16_t sqlType = 0;
    bool hasLength = false;
    uint32_t length = 0;
    bool hasPrecisionAndScale = false;
    int16_t precision = 0;
    int16_t scale = 0;
};
// An OID the driver does not know is described as character data.
ParameterDescription DescribeParameterOid(Oid in_oid, const PGOSettings& in_settings);

// Where the input of a value of an ODBC SQL type comes from: its raw bytes
// (character, binary and BIT), the text of its holder (numbers, dates,
// times, GUID), or nowhere (a type that cannot be sent).
enum ParameterInputKind { INPUT_BYTES, INPUT_HOLDER_TEXT, INPUT_UNSUPPORTED };
ParameterInputKind InputKind(int16_t in_sqlType);

// The text of a value's character-backed holder (rebuilt first when stale);
// false when the value is not held as text.
bool HolderText(DSI::IParameterSource* in_source, std::string& out_text);

// HY000 "PGOUnknownType" with the local name of the source's SQL type and the
// 1-based parameter number.
[[noreturn]] void ThrowUnknownType(const DSI::IParameterSource* in_source, uint32_t in_number);

}  // namespace Impl
}  // namespace PostgreSQLODBC
}  // namespace Talvik
