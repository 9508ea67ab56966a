// Encryption of one block of bytes at a time, the block named by a number
// that the caller chooses (the encrypted file passes the block's offset).
#pragma once

#include <cstdint>

#include "AutoPtr.h"

namespace Talvik {
namespace Support {

class ILogger;

class IBlockEncryption {
public:
    virtual ~IBlockEncryption() {}

    // The stored size of in_plainSize plain bytes.
    virtual uint64_t ComputeEncryptedSize(uint64_t in_plainSize) const = 0;
    // Each returns the count of bytes written to io_output, or throws.
    virtual uint64_t EncryptBlock(int64_t in_blockNumber, const void* in_input,
                                  uint64_t in_inputLength, void* io_output,
                                  uint64_t in_outputCapacity) = 0;
    virtual uint64_t DecryptBlock(int64_t in_blockNumber, const void* in_input,
                                  uint64_t in_inputLength, void* io_output,
                                  uint64_t in_outputCapacity) = 0;
};

class BlockEncryptionFactory {
public:
    // AES-256 under a fresh random key (OpenSslAes256BlockEncryption).
    static AutoPtr<IBlockEncryption> CreateDefaultBlockEncryption(ILogger* in_logger);
};

}  // namespace Support
}  // namespace Talvik
