// The holder of the process's data-store driver and of the limits, the swap
// folder and the cache size that other subsystems read from it.
#pragma once

#include <cstdint>

#include "talvik_wstring.h"

namespace Talvik {
namespace DSI {

class IDriver;

class DSIDriverSingleton {
public:
    // Null before start-up and after shut-down.
    static IDriver* GetDSIDriver();
    // Installs the driver (null at shut-down; start-up owns it), tells it its
    // instance id and copies the chunk-size limits (driver properties 9, 8
    // and 7; a negative one stops the process), the swap folder and the
    // encryption flag (property 33).
    static void SetInstance(IDriver* in_driver, uint32_t in_instanceId);

    // Creates the swap folder with its parents and returns it. With swap
    // encryption on it returns an empty string once the folder exists.
    static Support::talvik_wstring GetRedidoduFilePath();

    // The processor's level-2 cache size in bytes, asked once;
    // L2CacheSize_Preset when the platform cannot tell.
    static int32_t GetL2CacheSize();

    static int32_t m_maxRetrieveDataChunkSize;
    static int32_t m_maxPushParamDataChunkSize;
    static int32_t m_maxExtraRetrieveDataChunkSize;
    static const int32_t L2CacheSize_Preset = 262144;

private:
    static IDriver* s_dsiDriver;
    static Support::talvik_wstring m_redidoduPath;
    static bool m_encryptSwapFile;
    static int32_t m_l2CacheSize;
};

}  // namespace DSI
}  // namespace Talvik
