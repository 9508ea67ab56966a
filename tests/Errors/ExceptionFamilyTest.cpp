/*
 * Checks the exception classes built on ErrorException. A SupportError brings an error code with
 * optional row and column, from which the constructors derive state, component and key; explicit
 * arguments take precedence over what is derived. Further tests throw the classes through a ladder
 * of handlers to fix which family catches which class, and check the parameters that describe a
 * broken call.
 */
#include <gtest/gtest.h>

#include "MockMessageSource.h"
#include "SupportException.h"

using namespace Talvik::Support;

namespace {

// Lets a case write its parameters as a plain braced list of narrow literals.
std::vector<talvik_wstring> Params(std::initializer_list<const char*> in_texts)
{
    std::vector<talvik_wstring> out;
    for (const char* t : in_texts)
        out.push_back(talvik_wstring(t));
    return out;
}

}  // namespace

TEST(ExceptionFamilyTest, FormsDeriveStateComponentKeyRowAndColumn)
{
    // Braces matter here: with round brackets the line could be parsed as a function declaration.
    // The error code alone supplies the component SUPPORT_ERROR and the key, and the state falls
    // to DIAG_GENERAL_ERROR.
    InvalidArgumentException a{SupportError(SI_ERR_INVALID_ARG)};
    EXPECT_EQ(DIAG_GENERAL_ERROR, a.GetStateKey());
    EXPECT_EQ(SUPPORT_ERROR, a.GetComponentId());
    EXPECT_EQ("InvalidArgument", U8(a.GetMessageKeyOrText()));
    EXPECT_FALSE(a.HasMessageParams());
    EXPECT_EQ(-1, a.GetRowNumber());
    EXPECT_EQ(-1, a.GetColumnNumber());

    // State and component come from the arguments, while key, row 3 and column 2 still come from
    // the SupportError.
    InvalidArgumentException d(DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION, ODBC_ERROR,
                               SupportError(SI_ERR_INVALID_DATE_VALUE, 3, 2), Params({"x"}));
    // The literal pins the enum number: 18 is 07006 in state order.
    EXPECT_EQ(18, d.GetStateKey());
    EXPECT_EQ(ODBC_ERROR, d.GetComponentId());
    EXPECT_EQ("InvalidDateValue", U8(d.GetMessageKeyOrText()));
    EXPECT_EQ(3, d.GetRowNumber());
    EXPECT_EQ(2, d.GetColumnNumber());

    // Forms E and F of both classes: the given state, component, key and
    // parameters, no row and no column.
    const InvalidOperationException e(DIAG_FUNC_SQNCE_ERR, DSI_ERROR, L"Own", Params({"1", "2"}));
    const InvalidArgumentException ea(DIAG_INVALID_ATTR_VAL, ODBC_ERROR, L"OwnArg", Params({"3"}));
    const InvalidOperationException f(DIAG_NULL_CONCAT, ZORQ_LOCALIZABLE_DIAG(ODBC_ERROR, L"F"));
    const InvalidArgumentException fa(DIAG_FUNC_SQNCE_ERR, ZORQ_LOCALIZABLE_DIAG(DSI_ERROR, L"FArg"));
    // The exceptions are held by reference to the base class, so both classes run through one
    // loop; the objects above must outlive the table.
    struct Case {
        const ErrorException& exception;
        DiagState state;
        int component;
        const char* key;
        std::vector<std::string> params;
    } cases[] = {{e, DIAG_FUNC_SQNCE_ERR, DSI_ERROR, "Own", {"1", "2"}},
                 {ea, DIAG_INVALID_ATTR_VAL, ODBC_ERROR, "OwnArg", {"3"}},
                 {f, DIAG_NULL_CONCAT, ODBC_ERROR, "F", {}},
                 {fa, DIAG_FUNC_SQNCE_ERR, DSI_ERROR, "FArg", {}}};
    for (const Case& c : cases) {
        // Names the failing case by its key, since the checks below share the same lines.
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.state, c.exception.GetStateKey());
        EXPECT_EQ(c.component, c.exception.GetComponentId());
        EXPECT_EQ(c.key, U8(c.exception.GetMessageKeyOrText()));
        // Converted to narrow strings so that a mismatch prints readably.
        std::vector<std::string> params;
        for (const talvik_wstring& p : c.exception.GetMessageParams())
            params.push_back(U8(p));
        EXPECT_EQ(c.params, params);
        EXPECT_EQ(-1, c.exception.GetRowNumber());
        EXPECT_EQ(-1, c.exception.GetColumnNumber());
    }

    InvalidArgumentException g1(SupportError(SI_ERR_INVALID_ARG_PARAM, 1, 1), ODBC_ERROR,
                                ZORQ_LOCALIZABLE_STRING_VEC3("in_x", "f.cpp", 10));
    // The explicit component replaces the derived SUPPORT_ERROR, and the number 10 arrives as the
    // text "10".
    EXPECT_EQ(ODBC_ERROR, g1.GetComponentId());
    EXPECT_EQ("10", U8(g1.GetMessageParams()[2]));
    InvalidOperationException g2(DIAG_INVALID_ATTR_VAL, DSI_ERROR, SupportError(SI_ERR_INVALID_OPR),
                                 ZORQ_LOCALIZABLE_STRING_VEC1("op"));
    EXPECT_EQ(DIAG_INVALID_ATTR_VAL, g2.GetStateKey());

    SupportException s(SupportError(SI_ERR_STR_RIGHT_TRUNC_ERR, 7, 8),
                       ZORQ_LOCALIZABLE_STRING_VEC2("a", "b"));
    // This error code maps to a state of its own, not to the general error that SI_ERR_INVALID_ARG
    // gives.
    EXPECT_EQ(DIAG_STR_RIGHT_TRUNC_ERR, s.GetStateKey());
    EXPECT_EQ(7, s.GetRowNumber());
    EXPECT_EQ("StrRightTruncErr", U8(s.GetMessageKeyOrText()));

    BadPrecisionException p(SupportError(SI_ERR_PREC_EXCEEDED), Params({"12", "9"}));
    EXPECT_EQ("MaxPrecisionExceeded", U8(p.GetMessageKeyOrText()));
    EXPECT_EQ("9", U8(p.GetMessageParams()[1]));
}

// These classes are built from a bare key or a diagnostic, with no SupportError. A bare key
// implies SUPPORT_ERROR; a diagnostic keeps its own component, here DSI_ERROR.
TEST(ExceptionFamilyTest, ProductBranch)
{
    ProductException p(ZORQ_LOCALIZABLE_DIAG(DSI_ERROR, L"Missing"));
    EXPECT_EQ(DSI_ERROR, p.GetComponentId());
    EXPECT_EQ(DIAG_GENERAL_ERROR, p.GetStateKey());

    NumberConversionOutOfRangeException o(L"StrToNumConvFailedOverflow", Params({"2147483648"}));
    EXPECT_EQ(SUPPORT_ERROR, o.GetComponentId());
    EXPECT_EQ(DIAG_GENERAL_ERROR, o.GetStateKey());
    EXPECT_EQ("2147483648", U8(o.GetMessageParams()[0]));
    EXPECT_EQ(-1, o.GetRowNumber());

    StartupInitException st(L"ANSIEncoding setting is not a legal encoding.");
    EXPECT_EQ(SUPPORT_ERROR, st.GetComponentId());

    ThreadInterruptException t(L"Interrupted", Params({"x"}));
    EXPECT_EQ(SUPPORT_ERROR, t.GetComponentId());
    EXPECT_EQ(DIAG_GENERAL_ERROR, t.GetStateKey());
    EXPECT_EQ(1u, t.GetMessageParams().size());

    EXPECT_EQ("InvalidArgument", U8(SI_EK_INVALID_ARG));
    EXPECT_EQ("InvalidOperation", U8(SI_EK_INVALID_OPR));
}

TEST(ExceptionFamilyTest, CatchersCatchTheirFamily)
{
    // Handlers are tried from top to bottom and also take derived classes, so a base must stand
    // below the classes derived from it or their answers would not be reached. The return type is
    // spelled out because comparing two char pointers with EXPECT_EQ would compare addresses.
    auto caught = [](auto thrower) -> std::string {
        try {
            thrower();
        } catch (const BadScaleException&) {
            return "scale";
        } catch (const BadPrecisionException&) {
            return "precision";
        } catch (const BadTypeMetadataException&) {
            return "metadata";
        } catch (const NumberConversionException&) {
            return "number";
        } catch (const ProductException&) {
            return "product";
        } catch (const ErrorException&) {
            return "error";
        }
        return "none";
    };
    EXPECT_EQ("number", caught([] { throw NumberConversionInvalidDataException(L"K"); }));
    EXPECT_EQ("number", caught([] { throw NumberConversionOutOfRangeException(L"K"); }));
    EXPECT_EQ("product", caught([] { throw StartupInitException(L"K"); }));
    EXPECT_EQ("scale", caught([] { throw BadScaleException(SupportError(SI_ERR_SCALE_LESS_THAN_ZERO)); }));
    EXPECT_EQ("precision", caught([] { throw BadPrecisionException(SupportError(SI_ERR_PREC_LESS_THAN_ZERO)); }));
    EXPECT_EQ("metadata", caught([] { throw BadTypeMetadataException(SupportError(SI_ERR_INVALID_SQL_TYPE)); }));
    EXPECT_EQ("error", caught([] { throw InvalidArgumentException(SupportError(SI_ERR_INVALID_ARG)); }));
    EXPECT_EQ("error", caught([] { throw InvalidTypeConversionException(SupportError(SI_ERR_DATA_CONV_ALG_NOT_SUPPORTED)); }));
    // Ending up at the last handler also shows that this class is not a ProductException.
    EXPECT_EQ("error", caught([] { throw ThreadInterruptException(L"K"); }));
}

TEST(ExceptionFamilyTest, BrokenCallParams)
{
    // The macro yields three parameters: the given name, the source file and the line where it is
    // used. The last check finds that line by counting back four from its own, so nothing may be
    // inserted between here and there without changing the 4.
    InvalidArgumentException e(SupportError(SI_ERR_INVALID_ARG_PARAM), TALVIK_BROKEN_CALL_PARAMS("in_length"));
    ASSERT_EQ(3u, e.GetMessageParams().size());
    EXPECT_EQ("in_length", U8(e.GetMessageParams()[0]));
    EXPECT_NE(std::string::npos, U8(e.GetMessageParams()[1]).find("ExceptionFamilyTest.cpp"));
    EXPECT_EQ(std::to_string(__LINE__ - 4), U8(e.GetMessageParams()[2]));
}
