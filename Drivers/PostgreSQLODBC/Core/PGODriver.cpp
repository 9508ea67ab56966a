#include "PGODriver.h"

#include "AttributeData.h"
#include "DSIMessageSource.h"
#include "DSLoggerFactory.h"
#include "DSProductHelper.h"
#include "ErrorException.h"
#include "ILogger.h"
#include "PGOConnectionKeys.h"
#include "PGODBCSemantics.h"
#include "PGOEnvironment.h"
#include "PGOProductUtils.h"
#include "TalvikAssert.h"
#include "TalvikSettingReader.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "CustomDataTypes/PGOFactories.h"
#include "WireClient.h"

namespace Talvik {
namespace PostgreSQLODBC {

using DriverSupport::DSProductHelper;
using Support::AttributeData;
using Support::talvik_wstring;

namespace {

const char FILE_NAME[] = "Core/PGODriver.cpp";
const char NAMESPACE[] = "Talvik::PostgreSQLODBC";
const char CLASS_NAME[] = "PGODriver";

}  // namespace

PGODriver::PGODriver(const talvik_wstring& in_driverName) : m_driverLog(nullptr)
{
    m_driverLog = DriverSupport::DSLoggerFactory::CreateLogger(
        DSProductHelper::GetStandardizedDriverLogFileName());
    TALVIK_LOG_FUNCTION_ENTRANCE(m_driverLog, FILE_NAME, NAMESPACE, CLASS_NAME, "PGODriver");

    // The wire client sets up the TLS library's SSL part; crypto stays with
    // the process.
    PQinitOpenSSL(1, 0);

    try {
        SetDriverPropertyValues(in_driverName);
        const talvik_wstring vendor(DSProductHelper::GetVendorName());
        DSI::DSIMessageSource* source =
            dynamic_cast<DSI::DSIMessageSource*>(GetMessageSource().Get());
        TALVIK_ASSERT(source);
        PGOProductUtils::RegisterErrorMessages(*source);
        source->SetVendorName(vendor);
        if (vendor == talvik_wstring(PGO_VENDOR_NAME_ORVANE)) {
            Support::TalvikSettingReader::SetSettingWithoutNotifying(
                PGO_FAKE_CLEANUP_DURING_STATIC_DESTRUCTION, "Y");
            TALVIK_LOG_INFO(m_driverLog, FILE_NAME, NAMESPACE, CLASS_NAME, "PGODriver",
                            "Set setting: %s", PGO_FAKE_CLEANUP_DURING_STATIC_DESTRUCTION);
        }
    } catch (const Support::ErrorException& e) {
        TALVIK_LOG_ERROR(m_driverLog, FILE_NAME, NAMESPACE, CLASS_NAME, "PGODriver", "%s",
                         e.ToString().GetAsAnsiString(Support::ENC_UTF_8).c_str());
        delete m_driverLog;
        m_driverLog = nullptr;
        throw;
    } catch (...) {
        // Any other failure (memory, the standard library) is logged too.
        try {
            Support::ErrorException::LogCurrentException(m_driverLog, FILE_NAME, NAMESPACE,
                                                         CLASS_NAME, "PGODriver", __LINE__);
        } catch (...) {
        }
        delete m_driverLog;
        m_driverLog = nullptr;
        throw;
    }
}

PGODriver::~PGODriver() { delete m_driverLog; }

void PGODriver::SetDriverPropertyValues(const talvik_wstring& in_driverName)
{
    SetProperty(DSI::DSI_DRIVER_DRIVER_NAME, AttributeData::MakeNewWStringAttributeData(in_driverName));
    // 1: text to double through the C library's conversion, which reads
    // number text in the C locale, whatever the application's LC_NUMERIC.
    SetProperty(DSI::DSI_DRIVER_USE_STDLIB_STRTOD, AttributeData::MakeNewUInt32AttributeData(1));
    const talvik_wstring& version = DSProductHelper::GetVersionNumber();
    SetProperty(DSI::DSI_DRIVER_DRIVER_VER,
                AttributeData::MakeNewWStringAttributeData(
                    version.IsNull() || version.GetLength() == 0
                        ? PGOProductUtils::GetStartupVersion()
                        : version));
    SetProperty(DSI::DSI_DRIVER_STRING_DATA_ENCODING,
                AttributeData::MakeNewInt16AttributeData(Support::ENC_UTF_8));
    SetProperty(DSI::DSI_DRIVER_WIDE_STRING_DATA_ENCODING,
                AttributeData::MakeNewInt16AttributeData(Support::ENC_UTF_8));
    SetProperty(DSI::DSI_DRIVER_NATIVE_SQL_ON_PREPARE, AttributeData::MakeNewInt32AttributeData(0));
    SetProperty(DSI::DSI_DRIVER_ASYNC_DBC_FUNCTIONS, AttributeData::MakeNewUInt32AttributeData(0));
    // 2, SQL_AM_STATEMENT. Among these overrides it was to be 0, SQL_AM_NONE,
    // whatever the data-store layer's default; that disagrees with the rest
    // of the driver: DSIDriver's default for DSI_DRIVER_ASYNC_MODE and
    // SQLGetInfo's table of answers give 2, SQL_ATTR_ASYNC_ENABLE is refused
    // (HYC00 "SetAsyncEnabNotSupported") only while SQL_ASYNC_MODE is 0, and a
    // statement's executions, fetches and catalog calls are built to run as
    // tasks on the ThreadPool. 0 would leave all of that unreachable; 2 keeps
    // an application right that reads SQL_ASYNC_MODE and then turns
    // SQL_ATTR_ASYNC_ENABLE on: it gets the asynchronous execution the answer
    // promised. The session's execution turn is keyed by the application
    // thread a task runs for, a cancel reaches the server on its own request,
    // and freeing or disconnecting waits for or refuses a task.
    SetProperty(DSI::DSI_DRIVER_ASYNC_MODE, AttributeData::MakeNewUInt32AttributeData(2));
    SetProperty(DSI::DSI_DRIVER_GETDATA_EXTENSIONS, AttributeData::MakeNewInt16AttributeData(1));
    // A prepared batch is not described by the server (it runs as text when
    // executed): the state after SQLExecute follows the actual result, so
    // that the batch's first result set can be fetched.
    SetProperty(DSI::DSI_DRIVER_EXECUTE_STATE_BY_RESULT, AttributeData::MakeNewUInt32AttributeData(1));
}

DSI::IEnvironment* PGODriver::CreateEnvironment()
{
    TALVIK_LOG_FUNCTION_ENTRANCE(m_driverLog, FILE_NAME, NAMESPACE, CLASS_NAME, "CreateEnvironment");
    return new PGOEnvironment(this);
}

Support::UtilityFactory* PGODriver::CreateUtilityFactory() { return new PGOUtilityFactory(); }

DSI::ODBCSemantics* PGODriver::CreateODBCSemantics() { return new PGODBCSemantics(); }

}  // namespace PostgreSQLODBC
}  // namespace Talvik
