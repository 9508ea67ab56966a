/*
 * Checks that exceptions of the DSI layer carry the SQLSTATE, component id, row and column
 * expected of them, and which catch handlers take them. A table of throwing lambdas feeds one
 * loop, which handles each exception twice: an inner try notes whether it is a DSIException or a
 * CallbackException and rethrows it, and an outer try reads its fields through the ErrorException
 * base. Two further tests cover ready-made message texts with their native codes, and the states,
 * keys and parameters of what the DSIExceptionUtilities helpers throw.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DSIException.h"
#include "DSIExceptionUtilities.h"
#include "SQLState.h"

using namespace Talvik::DSI;
using Talvik::Support::DiagState;
using Talvik::Support::ErrorException;
using Talvik::Support::SQLState;
using Talvik::Support::talvik_wstring;

namespace {

// The SQLState is a temporary that lives until the end of the return statement, so its characters
// are copied into the returned string before it goes.
std::string StateOf(const ErrorException& in_e) { return SQLState(in_e.GetStateKey()).c_str(); }

// One row of the table. Row and column are -1 where the constructor is given no position, and the
// component is 0 for the forms that take a ready-made text.
struct Case {
    const char* name;
    // Lambdas marked [&] refer to the local vector "one", which must therefore outlive the table.
    std::function<void()> thrower;
    const char* sqlState;
    int component;
    int row;
    int column;
    // No row sets both flags. Where both are false, as for InvalidCatalogException, the exception
    // must pass the two inner handlers by and still be an ErrorException.
    bool isDSIException;
    bool isCallbackException;
};

}  // namespace

TEST(DSIExceptionTest, StateComponentRowColumnAndCatchingHandler)
{
    const ParamVector one(1, talvik_wstring(L"p"));
    const Case cases[] = {
        {"DSIException key", [] { throw DSIException(talvik_wstring(L"K"), 3, 4); }, "HY000", 2, 3, 4, true, false},
        {"DSIException state", [] { throw DSIException(Talvik::Support::DIAG_OPERATION_CANCELED, talvik_wstring(L"K")); }, "HY008", 2, -1, -1, true, false},
        {"DSIException params", [&] { throw DSIException(talvik_wstring(L"K"), one, 1, 2); }, "HY000", 2, 1, 2, true, false},
        {"DSIException text", [] { throw DSIException(true, talvik_wstring(L"text"), 9); }, "HY000", 0, -1, -1, true, false},
        {"BadColumnException", [&] { throw BadColumnException(talvik_wstring(L"InvalidColumnNum"), one, 5, 6); }, "HY000", 2, 5, 6, true, false},
        {"BadDefaultParamException", [] { throw BadDefaultParamException(talvik_wstring(L"K")); }, "HY000", 2, -1, -1, true, false},
        {"CallbackException", [] { throw CallbackException(ODBC_ERROR, talvik_wstring(L"DescFieldNotRecg"), 2, 3); }, "HY000", 1, 2, 3, false, true},
        {"BadStateException", [] { throw BadStateException(ODBC_ERROR, talvik_wstring(L"ParamRegistNotPermit"), 1, 1); }, "HY000", 1, 1, 1, false, true},
        {"NoDataInputParamException", [] { throw NoDataInputParamException(ODBC_ERROR, talvik_wstring(L"CannotReadFromPushedParam")); }, "HY000", 1, -1, -1, false, true},
        {"ReadFromOutputParamException", [] { throw ReadFromOutputParamException(ODBC_ERROR, talvik_wstring(L"CannotReadFromOutputParam"), 4, 5); }, "HY000", 1, 4, 5, false, true},
        {"WriteToDefaultParamException", [] { throw WriteToDefaultParamException(ODBC_ERROR, talvik_wstring(L"WriteToDefaultParam")); }, "HY000", 1, -1, -1, false, true},
        {"WriteToInputParamException", [&] { throw WriteToInputParamException(ODBC_ERROR, talvik_wstring(L"WriteToInputParam"), one); }, "HY000", 1, -1, -1, false, true},
        {"InvalidCatalogException", [&] { throw InvalidCatalogException(DSI_ERROR, talvik_wstring(L"InvalidCurrentCatalog"), one); }, "3D000", 2, -1, -1, false, false},
        {"InvalidCatalogException text", [] { throw InvalidCatalogException(true, 7, talvik_wstring(L"no such catalog")); }, "3D000", 0, -1, -1, false, false},
        {"InvalidSchemaException", [] { throw InvalidSchemaException(DSI_ERROR, talvik_wstring(L"K")); }, "3F000", 2, -1, -1, false, false},
        {"OperationCanceledException", [] { throw OperationCanceledException(DSI_ERROR, talvik_wstring(L"OperationCanceled")); }, "HY008", 2, -1, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool asDSI = false;
        bool asCallback = false;
        try {
            // The inner handlers only note the type. Their bare "throw" passes the same object on,
            // so the outer handler can still check its fields.
            try {
                c.thrower();
            } catch (const DSIException&) {
                asDSI = true;
                throw;
            } catch (const CallbackException&) {
                asCallback = true;
                throw;
            }
            // FAIL returns from the test function, so a row that throws nothing ends the loop and
            // leaves the later rows unchecked.
            FAIL() << "nothing thrown";
        } catch (const ErrorException& e) {
            // One side is a std::string, so this compares characters and not addresses.
            EXPECT_EQ(c.sqlState, StateOf(e));
            EXPECT_EQ(c.component, e.GetComponentId());
            EXPECT_EQ(c.row, e.GetRowNumber());
            EXPECT_EQ(c.column, e.GetColumnNumber());
        }
        EXPECT_EQ(c.isDSIException, asDSI);
        EXPECT_EQ(c.isCallbackException, asCallback);
    }
}

TEST(DSIExceptionTest, ReadyMadeFormsKeepTheirTextAndCode)
{
    InvalidCatalogException e(true, 7, talvik_wstring(L"no such catalog"));
    EXPECT_TRUE(e.HasPreformattedMessage());
    EXPECT_EQ(talvik_wstring(L"no such catalog"), e.GetMessageKeyOrText());
    EXPECT_EQ(7, e.GetLocalizableDiagnostic().GetNativeErrorCode());

    // A ready-made text may come without a native code; DSI_INVALID_ERRORCODE is then read back as
    // -1.
    DSIException d(true, talvik_wstring(L"parser"), DSI_INVALID_ERRORCODE);
    EXPECT_EQ(-1, d.GetLocalizableDiagnostic().GetNativeErrorCode());
}

TEST(DSIExceptionTest, UtilitiesThrowTheirStatesAndKeys)
{
    try {
        DSIExceptionUtilities::DSIThrowRequiredSettingNotFoundException(talvik_wstring(L"Server"));
        // ADD_FAILURE does not return, so the second helper is tried even when the first throws
        // nothing.
        ADD_FAILURE() << "nothing thrown for a missing setting";
    } catch (const DSIException& e) {
        EXPECT_EQ("28000", StateOf(e));
        EXPECT_EQ(talvik_wstring(L"DSIReqSettingNotFound"), e.GetMessageKeyOrText());
        // This has to be an ASSERT, because the next check reads element 0, which an empty vector
        // does not have.
        ASSERT_EQ(1u, e.GetMessageParams().size());
        EXPECT_EQ(talvik_wstring(L"Server"), e.GetMessageParams()[0]);
        EXPECT_EQ(DSI_ERROR, e.GetComponentId());
    }
    try {
        DSIExceptionUtilities::DSIThrowFunctionNotSupportedException();
        ADD_FAILURE() << "nothing thrown for an unsupported function";
    } catch (const DSIException& e) {
        EXPECT_EQ("HYC00", StateOf(e));
        EXPECT_EQ(talvik_wstring(L"FuncNotSupported"), e.GetMessageKeyOrText());
        EXPECT_FALSE(e.HasMessageParams());
        EXPECT_EQ(-1, e.GetRowNumber());
    }
}
