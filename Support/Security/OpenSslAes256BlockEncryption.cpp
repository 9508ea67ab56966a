// AES-256-CBC block encryption over the loaded crypto library.
#include "OpenSslAes256BlockEncryption.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "PlatformAbstraction/FileSupport.h"
#include "SupportError.h"
#include "SupportException.h"
#include "trace.h"

using namespace Talvik::Support;
using namespace Talvik::Support::FileSupport;

namespace {

const size_t ERROR_TEXT_SIZE = 256;
const size_t IV_SIZE = 16;

// The text of the error behind the library's last failed call.
std::string LibraryErrorText(const OpenSslWrapper& in_openSsl)
{
    const unsigned long code = in_openSsl.ERR_get_error();
    char errBuf[ERROR_TEXT_SIZE];
    errBuf[0] = '\0';
    in_openSsl.ERR_error_string_n(code, errBuf, sizeof(errBuf));
    errBuf[sizeof(errBuf) - 1] = '\0';
    return std::string(errBuf);
}

[[noreturn]] void Fail(const char* in_place, const std::string& in_problem)
{
    TALVIK_THROW(SupportException(SupportError(SI_ERR_SWAP_ENCRYPT),
                                  std::vector<talvik_wstring>{talvik_wstring(in_place),
                                                              talvik_wstring(in_problem)}));
}

[[noreturn]] void FailWithLibraryError(const OpenSslWrapper& in_openSsl, const char* in_place)
{
    Fail(in_place, LibraryErrorText(in_openSsl));
}

// One cipher context, freed on every way out.
class AutoEVP_CIPHER_CTX {
public:
    explicit AutoEVP_CIPHER_CTX(const OpenSslWrapper& in_openSsl)
        : m_openSsl(in_openSsl), m_context(nullptr)
    {
        m_openSsl.ERR_clear_error();
        m_context = m_openSsl.EVP_CIPHER_CTX_new();
        if (!m_context)
            FailWithLibraryError(m_openSsl, "EVP_CIPHER_CTX_new");
    }
    ~AutoEVP_CIPHER_CTX() { m_openSsl.EVP_CIPHER_CTX_free(m_context); }
    AutoEVP_CIPHER_CTX(const AutoEVP_CIPHER_CTX&) = delete;
    AutoEVP_CIPHER_CTX& operator=(const AutoEVP_CIPHER_CTX&) = delete;

    OpenSsl::CipherContext* Get() const { return m_context; }

private:
    const OpenSslWrapper& m_openSsl;
    OpenSsl::CipherContext* m_context;
};

// The block number, least significant byte first, then zeros.
void MakeIv(int64_t in_blockNumber, unsigned char (&out_iv)[IV_SIZE])
{
    const uint64_t number = static_cast<uint64_t>(in_blockNumber);
    for (size_t i = 0; i < 8; ++i)
        out_iv[i] = static_cast<unsigned char>(number >> (8 * i));
    std::memset(out_iv + 8, 0, IV_SIZE - 8);
}

// The three calls of one direction of the cipher and the texts that name them
// in failures.
struct CipherCalls {
    int (*init)(OpenSsl::CipherContext*, const OpenSsl::Cipher*, OpenSsl::Engine*,
                const unsigned char*, const unsigned char*);
    int (*update)(OpenSsl::CipherContext*, unsigned char*, int*, const unsigned char*, int);
    int (*finish)(OpenSsl::CipherContext*, unsigned char*, int*);
    const char* initPlace;
    const char* updatePlace;
    const char* finishPlace;
};

// Set-up, padding off, one update and the final call in a fresh context; the
// error queue is emptied before each call so that a failure reports its own
// error. Gives the byte counts of the update and of the final call.
void RunCipher(const OpenSslWrapper& in_openSsl, const CipherCalls& in_calls,
               const unsigned char* in_key, int64_t in_blockNumber, const void* in_input,
               uint64_t in_inputLength, void* io_output, int& out_updateLength, int& out_finalLength)
{
    AutoEVP_CIPHER_CTX context(in_openSsl);
    unsigned char iv[IV_SIZE];
    MakeIv(in_blockNumber, iv);
    in_openSsl.ERR_clear_error();
    if (in_calls.init(context.Get(), in_openSsl.EVP_aes_256_cbc(), nullptr, in_key, iv) != 1)
        FailWithLibraryError(in_openSsl, in_calls.initPlace);
    in_openSsl.ERR_clear_error();
    if (in_openSsl.EVP_CIPHER_CTX_set_padding(context.Get(), 0) != 1)
        FailWithLibraryError(in_openSsl, "EVP_CIPHER_CTX_set_padding(context.Get(), 0)");
    unsigned char* outputPtr = static_cast<unsigned char*>(io_output);
    in_openSsl.ERR_clear_error();
    if (in_calls.update(context.Get(), outputPtr, &out_updateLength,
                        static_cast<const unsigned char*>(in_input),
                        static_cast<int>(in_inputLength)) != 1)
        FailWithLibraryError(in_openSsl, in_calls.updatePlace);
    if (out_updateLength > 0)
        outputPtr += out_updateLength;
    in_openSsl.ERR_clear_error();
    if (in_calls.finish(context.Get(), outputPtr, &out_finalLength) != 1)
        FailWithLibraryError(in_openSsl, in_calls.finishPlace);
}

void WipeWithZeros(unsigned char* io_bytes, size_t in_size)
{
    volatile unsigned char* bytes = io_bytes;
    for (size_t i = 0; i < in_size; ++i)
        bytes[i] = 0;
}

}  // namespace

AutoPtr<IBlockEncryption> BlockEncryptionFactory::CreateDefaultBlockEncryption(ILogger* in_logger)
{
    return AutoPtr<IBlockEncryption>(new OpenSslAes256BlockEncryption(in_logger));
}

// ---------------------------------------------------------------------------
// The key

OpenSslAes256BlockEncryption::Aes256Key::Aes256Key(const OpenSslWrapper& in_openSsl,
                                                  ILogger* in_logger)
    : m_openSsl(in_openSsl), m_logger(in_logger)
{
    m_openSsl.ERR_clear_error();
    if (m_openSsl.RAND_bytes(m_value, static_cast<int>(sizeof(m_value))) != 1) {
        const std::string error = LibraryErrorText(m_openSsl);
        WipeWithZeros(m_value, sizeof(m_value));
        Fail("RAND_bytes(m_value, sizeof(m_value))", error);
    }
}

OpenSslAes256BlockEncryption::Aes256Key::~Aes256Key()
{
    m_openSsl.ERR_clear_error();
    if (m_openSsl.RAND_bytes(m_value, static_cast<int>(sizeof(m_value))) == 1)
        return;
    // The random source failed: zeros at least leave nothing of the key.
    WipeWithZeros(m_value, sizeof(m_value));
    try {
        const std::string error = LibraryErrorText(m_openSsl);
        TALVIK_TRACE(1, "OpenSSL related error: '%s' - reason: '%s'",
                     "fail to wipe key value in destructor", error.c_str());
        FILE_REPORT(REPORT_ERROR, m_logger, "Talvik::Support", "OpenSslAes256BlockEncryption::Aes256Key",
                    "~Aes256Key", "OpenSSL related error: '%s' - reason: '%s'",
                    "fail to wipe key value in destructor", error.c_str());
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------
// Block calls

OpenSslAes256BlockEncryption::OpenSslAes256BlockEncryption(ILogger* in_logger)
    : m_openSsl(OpenSslWrapper::GetInstance(in_logger)), m_key(*m_openSsl, nullptr), m_logger(in_logger)
{
}

OpenSslAes256BlockEncryption::~OpenSslAes256BlockEncryption() = default;

void OpenSslAes256BlockEncryption::ReplaceKeyForTesting(const unsigned char (&in_key)[KEY_SIZE])
{
    std::memcpy(m_key.m_value, in_key, KEY_SIZE);
}

uint64_t OpenSslAes256BlockEncryption::ComputeEncryptedSize(uint64_t in_plainSize) const
{
    const uint64_t rest = in_plainSize % CIPHER_BLOCK_SIZE;
    return rest == 0 ? in_plainSize : in_plainSize + (CIPHER_BLOCK_SIZE - rest);
}

uint64_t OpenSslAes256BlockEncryption::EncryptBlock(int64_t in_blockNumber, const void* in_input,
                                                    uint64_t in_inputLength, void* io_output,
                                                    uint64_t in_outputCapacity)
{
    if (ComputeEncryptedSize(in_inputLength) > in_outputCapacity)
        Fail("OpenSslAes256BlockEncryption::EncryptBlock", "Output buffer too short");
    // The library takes lengths as int: a longer block would be cut.
    if (in_inputLength > static_cast<uint64_t>(INT_MAX))
        Fail("OpenSslAes256BlockEncryption::EncryptBlock", "Input buffer too long");
    const OpenSslWrapper& ssl = *m_openSsl;
    const CipherCalls encrypt = {
        ssl.EVP_EncryptInit_ex, ssl.EVP_EncryptUpdate, ssl.EVP_EncryptFinal_ex,
        "EVP_EncryptInit_ex( context.Get(), m_openSsl->EVP_aes_256_cbc(), NULL, m_key.Get(), iv.Get())",
        "EVP_EncryptUpdate( context.Get(), outputPtr, &operationLength, "
        "static_cast<const talvik_byte*>(in_input), static_cast<int>(in_inputLength))",
        "EVP_EncryptFinal_ex(context.Get(), outputPtr, &operationLength)"};
    int firstLength = 0;
    int finalLength = 0;
    RunCipher(ssl, encrypt, m_key.Get(), in_blockNumber, in_input, in_inputLength, io_output,
              firstLength, finalLength);
    if (firstLength < 0 || finalLength < 0 ||
        static_cast<uint64_t>(firstLength) + static_cast<uint64_t>(finalLength) > in_outputCapacity)
        Fail("OpenSslAes256BlockEncryption::EncryptBlock", "Encrypted data overflow");
    return static_cast<uint64_t>(firstLength) + static_cast<uint64_t>(finalLength);
}

uint64_t OpenSslAes256BlockEncryption::DecryptBlock(int64_t in_blockNumber, const void* in_input,
                                                    uint64_t in_inputLength, void* io_output,
                                                    uint64_t in_outputCapacity)
{
    // Past INT_MAX the library's int length would cut the block: refused as a
    // bad length like the others.
    if (in_inputLength == 0 || in_inputLength % CIPHER_BLOCK_SIZE != 0 ||
        in_outputCapacity < in_inputLength || in_inputLength > static_cast<uint64_t>(INT_MAX)) {
        Fail("OpenSslAes256BlockEncryption::DecryptBlock",
             "Invalid input buffer length or output buffer too short");
    }
    const OpenSslWrapper& ssl = *m_openSsl;
    const CipherCalls decrypt = {
        ssl.EVP_DecryptInit_ex, ssl.EVP_DecryptUpdate, ssl.EVP_DecryptFinal_ex,
        "EVP_DecryptInit_ex( context.Get(), m_openSsl->EVP_aes_256_cbc(), NULL, m_key.Get(), iv.Get())",
        "EVP_DecryptUpdate( context.Get(), outputPtr, &decryptLength, "
        "static_cast<const talvik_byte*>(in_input), static_cast<int>(in_inputLength))",
        "EVP_DecryptFinal_ex( context.Get(), outputPtr, &finalizeLength)"};
    int decryptLength = 0;
    int finalizeLength = 0;
    RunCipher(ssl, decrypt, m_key.Get(), in_blockNumber, in_input, in_inputLength, io_output,
              decryptLength, finalizeLength);
    if (decryptLength < 0 || finalizeLength < 0)
        Fail("OpenSslAes256BlockEncryption::DecryptBlock", "Decrypted data overflow");
    const uint64_t total = static_cast<uint64_t>(decryptLength) + static_cast<uint64_t>(finalizeLength);
    if (total > in_inputLength || total > in_outputCapacity)
        Fail("OpenSslAes256BlockEncryption::DecryptBlock", "Decrypted data overflow");
    return total;
}
