// A converter between two SQL values: it reads one SqlData of a source SQL type
// and writes its value into another SqlData of a target SQL type.
//
// Every converter keeps one contract. A NULL source makes the target NULL and
// changes nothing else of it; otherwise the target is marked not NULL, its
// value written and its converted length set to the full length of the
// converted value (the classes that leave it say so). Text written into a SQL
// value has no terminator. A converter never posts: it returns null or a new
// result that the caller checks and deletes. It may be reused for any number
// of values, by one thread at a time.
#pragma once

namespace Talvik {
namespace Support {

class ConversionResult;
class SqlData;

class ISqlToSqlConverter {
public:
    virtual ~ISqlToSqlConverter() {}

    // Null on success, otherwise a new result owned by the caller.
    virtual ConversionResult* Convert(SqlData& in_sourceData, SqlData& io_targetData) = 0;
};

// The declaration of a converter class with no state of its own: put after a
// template head for a class template.
#define TALVIK_SQLTOSQL_CONVERTER(NAME)                                                          \
    class NAME final : public ::Talvik::Support::ISqlToSqlConverter {                          \
    public:                                                                                    \
        ::Talvik::Support::ConversionResult* Convert(                                          \
            ::Talvik::Support::SqlData& in_sourceData,                                         \
            ::Talvik::Support::SqlData& io_targetData) override;                               \
    }

// X(type): the eight integer value types.
#define TALVIK_SQLTOSQL_INTEGERS(X)                                                            \
    X(signed char) X(unsigned char) X(short) X(unsigned short) X(int) X(unsigned int)         \
    X(long long) X(unsigned long long)
#define TALVIK_SQLTOSQL_FLOATINGS(X) X(float) X(double)
#define TALVIK_SQLTOSQL_SIGNED_INTEGERS(X) X(signed char) X(short) X(int) X(long long)
#define TALVIK_SQLTOSQL_UNSIGNED_INTEGERS(X)                                                   \
    X(unsigned char) X(unsigned short) X(unsigned int) X(unsigned long long)

}  // namespace Support
}  // namespace Talvik
