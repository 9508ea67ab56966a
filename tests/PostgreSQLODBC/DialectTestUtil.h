// Helpers of the dialect tests: UTF-8 text in and out, a statement run
// through the escaper with the driver's replacer, and the Turkish process
// locale for a scope.
#pragma once

#include <string>

#include <unicode/uloc.h>

#include "ODBCEscaper.h"
#include "PGOReplacer.h"

namespace dialecttest {

using Talvik::Support::talvik_wstring;

inline talvik_wstring W(const std::string& in_utf8)
{
    talvik_wstring text;
    text.SetFromUTF8(in_utf8);
    return text;
}

inline std::string U8(const talvik_wstring& in_text)
{
    return in_text.IsNull() ? "<NULL>" : in_text.GetAsAnsiString(Talvik::Support::ENC_UTF_8);
}

// The statement as the server receives it.
inline std::string Rewrite(const std::string& in_sql, Talvik::PostgreSQLODBC::PGOReplacer& io_replacer)
{
    static Talvik::Support::ODBCEscaper escaper;
    return U8(escaper.Apply(io_replacer, W(in_sql)));
}

inline std::string Rewrite(const std::string& in_sql)
{
    Talvik::PostgreSQLODBC::PGOReplacer replacer;
    return Rewrite(in_sql, replacer);
}

// ICU's default locale set for the life of the object.
class ScopedIcuLocale {
public:
    explicit ScopedIcuLocale(const char* in_locale) : m_saved(uloc_getDefault())
    {
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(in_locale, &status);
    }
    ~ScopedIcuLocale()
    {
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(m_saved.c_str(), &status);
    }

private:
    std::string m_saved;
};

}  // namespace dialecttest
