// AES-256 in CBC mode without padding through the crypto library loaded at run
// time. The key is 32 random bytes drawn when the object is made and kept only
// in memory: what one object encrypts only that object can decrypt.
#pragma once

#include <cstddef>
#include <cstdint>

#include "IBlockEncryption.h"
#include "OpenSslWrapper.h"
#include "SharedPtr.h"

namespace Talvik {
namespace Support {

class OpenSslAes256BlockEncryption : public IBlockEncryption {
public:
    static const uint64_t CIPHER_BLOCK_SIZE = 16;
    static const size_t KEY_SIZE = 32;

    // Loads the crypto library (on first use in the process) and draws the key.
    explicit OpenSslAes256BlockEncryption(ILogger* in_logger);
    ~OpenSslAes256BlockEncryption() override;

    OpenSslAes256BlockEncryption(const OpenSslAes256BlockEncryption&) = delete;
    OpenSslAes256BlockEncryption& operator=(const OpenSslAes256BlockEncryption&) = delete;

    // Rounds up to a multiple of 16.
    uint64_t ComputeEncryptedSize(uint64_t in_plainSize) const override;
    // The initialisation vector is the block number, least significant byte
    // first, then eight zero bytes. The length must be a multiple of 16.
    uint64_t EncryptBlock(int64_t in_blockNumber, const void* in_input, uint64_t in_inputLength,
                          void* io_output, uint64_t in_outputCapacity) override;
    uint64_t DecryptBlock(int64_t in_blockNumber, const void* in_input, uint64_t in_inputLength,
                          void* io_output, uint64_t in_outputCapacity) override;

protected:
    // Test seam: a known key instead of the drawn one, so that blocks can be
    // compared with another implementation of the cipher.
    void ReplaceKeyForTesting(const unsigned char (&in_key)[KEY_SIZE]);

private:
    class Aes256Key {
    public:
        // Draws the key; throws "SwapFileEncryptErr" when the random source fails.
        Aes256Key(const OpenSslWrapper& in_openSsl, ILogger* in_logger);
        // Overwrites the key.
        ~Aes256Key();
        Aes256Key(const Aes256Key&) = delete;
        Aes256Key& operator=(const Aes256Key&) = delete;

        const unsigned char* Get() const { return m_value; }

    private:
        friend class OpenSslAes256BlockEncryption;

        const OpenSslWrapper& m_openSsl;
        unsigned char m_value[KEY_SIZE];
        ILogger* m_logger;
    };

    SharedPtr<const OpenSslWrapper> m_openSsl;
    Aes256Key m_key;
    // Kept with the object for its reports; no block call reports yet.
    [[maybe_unused]] ILogger* m_logger;
};

}  // namespace Support
}  // namespace Talvik
