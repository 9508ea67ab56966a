#include "DSIDriverSingleton.h"

#include "AttributeData.h"
#include "FileSystemUtils.h"
#include "IDriver.h"
#include "ILogger.h"
#include "TalvikAbort.h"
#include "TalvikSettingReader.h"
#include "cpucache.h"

namespace Talvik {
namespace DSI {

IDriver* DSIDriverSingleton::s_dsiDriver = nullptr;
int32_t DSIDriverSingleton::m_maxRetrieveDataChunkSize = 0;
int32_t DSIDriverSingleton::m_maxPushParamDataChunkSize = 0;
int32_t DSIDriverSingleton::m_maxExtraRetrieveDataChunkSize = 0;
Support::talvik_wstring DSIDriverSingleton::m_redidoduPath(std::string(""));
bool DSIDriverSingleton::m_encryptSwapFile = false;
int32_t DSIDriverSingleton::m_l2CacheSize = -1;

IDriver* DSIDriverSingleton::GetDSIDriver() { return s_dsiDriver; }

void DSIDriverSingleton::SetInstance(IDriver* in_driver, uint32_t in_instanceId)
{
    s_dsiDriver = in_driver;
    if (!in_driver)
        return;
    in_driver->SetInstanceID(in_instanceId);

    struct ChunkLimit {
        DSIDriverPropertyKey m_key;
        const char* m_name;
        int32_t* m_member;
    };
    const ChunkLimit limits[] = {
        {DSI_DRIVER_MAXIMUM_RETRIEVE_DATA_CHUNK_SIZE, "RETRIEVE_DATA_CHUNK_SIZE",
         &m_maxRetrieveDataChunkSize},
        {DSI_DRIVER_MAXIMUM_PUSH_PARAM_DATA_CHUNK_SIZE, "PUSH_PARAM_DATA_CHUNK_SIZE",
         &m_maxPushParamDataChunkSize},
        {DSI_DRIVER_MAXIMUM_RETRIEVE_DATA_FOR_LENGTH, "RETRIEVE_DATA_FOR_LENGTH",
         &m_maxExtraRetrieveDataChunkSize},
    };
    for (const ChunkLimit& limit : limits) {
        *limit.m_member = in_driver->GetProperty(limit.m_key)->GetInt32Value();
        if (*limit.m_member < 0)
            TALVIK_ABORT("DSI_DRIVER_MAXIMUM_%s was %d, must be non-negative.", limit.m_name,
                         *limit.m_member);
    }

    m_redidoduPath = Support::talvik_wstring(Support::TalvikSettingReader::GetSwapFilePath()) +
                     Support::FileSystemUtils::GetFileSeparator();
    if (in_driver->GetProperty(DSI_DRIVER_ENCRYPT_SWAP_FILES)->GetUInt32Value() == 1)
        m_encryptSwapFile = true;
}

Support::talvik_wstring DSIDriverSingleton::GetRedidoduFilePath()
{
    // The folder may lie below folders not made yet.
    if (Support::FileSystemUtils::CreateDirectoryWithParents(m_redidoduPath)) {
        if (m_encryptSwapFile) {
            TALVIK_LOG_WARNING(s_dsiDriver ? s_dsiDriver->GetDriverLog() : nullptr,
                               "Core/DSIDriverSingleton.cpp", "Talvik::DSI", "DSIDriverSingleton",
                               "GetRedidoduFilePath",
                               "Cannot create encrypted folder for Redidodu on Non-Windows "
                               "platform currently");
            return Support::talvik_wstring(std::string(""));
        }
        if (s_dsiDriver)
            s_dsiDriver->SetRedidoduFileFolder(m_redidoduPath);
    }
    return m_redidoduPath;
}

int32_t DSIDriverSingleton::GetL2CacheSize()
{
    if (m_l2CacheSize >= 0)
        return m_l2CacheSize;
    const int32_t asked = ::GetL2CacheSize();
    m_l2CacheSize = asked < 0 ? L2CacheSize_Preset : asked;
    return m_l2CacheSize;
}

}  // namespace DSI
}  // namespace Talvik
