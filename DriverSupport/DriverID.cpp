// The driver-ID reader: AES-256-CBC deciphering with a key and IV derived
// from the build's pass phrase and salt, then a flat collection of the XML
// text's leaf elements.
#include "DriverID.h"

#include <expat.h>
#include <openssl/evp.h>

#include <atomic>
#include <memory>
#include <vector>

#include "BinaryFile.h"
#include "CriticalSection.h"
#include "DIDKeyMaterial.h"
#include "DSMessageComponent.h"
#include "DiagState.h"
#include "ErrorException.h"
#include "TalvikThrow.h"

using Talvik::Support::BinaryFile;
using Talvik::Support::CriticalSection;
using Talvik::Support::CriticalSectionLock;
using Talvik::Support::ErrorException;
using Talvik::Support::talvik_wstring;

namespace Talvik {
namespace DriverSupport {

const talvik_wstring DID_VENDOR_NAME_KEY("vendor-name");
const talvik_wstring DID_DRIVER_NAME_KEY("driver-name");
const talvik_wstring DID_PRODUCT_NAME_KEY("product-name");
const talvik_wstring DID_VERSION_NUMBER_KEY("version-number");
const talvik_wstring DID_ACCESS_MODE_KEY("access-mode");
const talvik_wstring DID_USE_FILE_NAME_FOR_SQL_DRIVER_NAME("use-file-name-for-sql-driver-name");
const talvik_wstring DID_DISABLE_OPTIMIZED_ENCODING_CONVERTER_DEFAULT_VALUE(
    "disable-optimized-encoding-converter-default-value");

namespace {

const int AES_BLOCK = 16;
const int DID_KEY_ROUNDS = 5;

// Process-wide state. Reached through functions, not namespace-scope objects,
// so that a lookup made during another unit's static initialisation finds it
// constructed.
struct ReaderState {
    CriticalSection DID_CRITICAL_SECTION;  // around the creation of s_instance
    std::atomic<DriverID*> s_instance{nullptr};
    bool s_isValidDIDFileFound = false;
};

ReaderState& State()
{
    static ReaderState* state = new ReaderState();  // lives until process exit
    return *state;
}

// The NULL string every absent key gives.
const talvik_wstring& DID_VAL_NOT_FOUND()
{
    static const talvik_wstring* notFound = new talvik_wstring();
    return *notFound;
}

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* in_ctx) const { EVP_CIPHER_CTX_free(in_ctx); }
};
typedef std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> CipherContext;

void DeriveKeyAndIv(unsigned char (&out_key)[32], unsigned char (&out_iv)[16])
{
    static_assert(sizeof(Impl::DID_PASS_PHRASE_DATA) == 32, "pass phrase is 32 characters");
    static_assert(sizeof(Impl::DID_SALT_DATA) == 8, "salt is 8 bytes");
    EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha1(), Impl::DID_SALT_DATA,
                   Impl::DID_PASS_PHRASE_DATA, sizeof(Impl::DID_PASS_PHRASE_DATA), DID_KEY_ROUNDS,
                   out_key, out_iv);
}

CipherContext NewContext()
{
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx) {
        TALVIK_THROW(ErrorException(Support::DIAG_GENERAL_ERROR, DS_COMPONENT_ID, "DSOpenSSLOutofMemory",
                                    std::vector<talvik_wstring>{"EVP_CIPHER_CTX"}));
    }
    return ctx;
}

// Removes PKCS#7 padding when the last block carries it; a text without valid
// padding (a file written unpadded) is kept whole.
void RemovePadding(std::string& io_text)
{
    if (io_text.empty())
        return;
    const unsigned char pad = static_cast<unsigned char>(io_text.back());
    if (pad < 1 || pad > AES_BLOCK || pad > io_text.size())
        return;
    for (size_t i = io_text.size() - pad; i < io_text.size(); ++i) {
        if (static_cast<unsigned char>(io_text[i]) != pad)
            return;
    }
    io_text.resize(io_text.size() - pad);
}

// The shared parse record of the three handlers.
struct ParseRecord {
    DriverID::ValueMap* values;
    talvik_wstring name;
    talvik_wstring text;
};

void XMLCALL StartElementHandler(void* in_data, const XML_Char* in_name, const XML_Char**)
{
    ParseRecord& record = *static_cast<ParseRecord*>(in_data);
    record.name = talvik_wstring(in_name);
}

void XMLCALL EndElementHandler(void* in_data, const XML_Char*)
{
    ParseRecord& record = *static_cast<ParseRecord*>(in_data);
    if (record.name.GetLength() != 0) {
        talvik_wstring value(record.text);
        value.Trim();
        (*record.values)[record.name] = value;
    }
    record.name = talvik_wstring("");
    record.text = talvik_wstring("");
}

// Each line break arrives as a chunk of its own and is dropped, so a value
// written over several lines reads as one line.
void XMLCALL CharacterDataHandler(void* in_data, const XML_Char* in_text, int in_length)
{
    if (in_length <= 0 || in_text[0] == '\n')
        return;
    ParseRecord& record = *static_cast<ParseRecord*>(in_data);
    record.text += talvik_wstring(in_text, in_length);
}

}  // namespace

namespace Impl {

void DecryptIDFile(const talvik_wstring& in_path, std::string& out_plainText)
{
    out_plainText.clear();
    try {
        BinaryFile file(in_path, Support::OPENMODE_READONLY, nullptr, false);
        if (!file.IsOpen())
            return;
        file.SetErrorMode(Support::IFile::ERRORMODE_THROW);

        unsigned char key[32];
        unsigned char iv[16];
        DeriveKeyAndIv(key, iv);
        CipherContext ctx = NewContext();
        // Padding is checked by hand so that an unpadded file keeps its last block.
        if (1 != EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv) ||
            1 != EVP_CIPHER_CTX_set_padding(ctx.get(), 0)) {
            return;
        }

        // Reads of 4,096 bytes, not one per 16-byte block: the cipher is one
        // stream, so the plain text is the same, with far fewer reads.
        int64_t total = 0;
        unsigned char in[4096];
        unsigned char out[sizeof(in) + AES_BLOCK];
        for (;;) {
            const int64_t got = file.Read(in, sizeof(in));
            if (got <= 0)
                break;
            total += got;
            int outLength = 0;
            if (1 != EVP_DecryptUpdate(ctx.get(), out, &outLength, in, static_cast<int>(got)))
                return;
            out_plainText.append(reinterpret_cast<const char*>(out), outLength);
        }
        // Without padding the final call only reports a partial trailing block,
        // which a damaged file has: its whole blocks stay, unpadded, and the
        // piece after them is dropped.
        int finalLength = 0;
        const bool whole = (1 == EVP_DecryptFinal_ex(ctx.get(), out, &finalLength));
        if (whole && 0 == total % AES_BLOCK)
            RemovePadding(out_plainText);
        State().s_isValidDIDFileFound = true;
    } catch (const ErrorException&) {
        // The file is unreadable: keep what was deciphered so far.
    }
}

void CollectDriverIDValues(const std::string& in_plainText, DriverID::ValueMap& io_values)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser)
        return;
    ParseRecord record{&io_values, talvik_wstring(""), talvik_wstring("")};
    XML_SetUserData(parser, &record);
    XML_SetElementHandler(parser, &StartElementHandler, &EndElementHandler);
    XML_SetCharacterDataHandler(parser, &CharacterDataHandler);
    // The pairs before a syntax error stay; the rest of the text is lost.
    XML_Parse(parser, in_plainText.data(), static_cast<int>(in_plainText.size()), XML_TRUE);
    XML_ParserFree(parser);
}

std::string EncryptIDText(const std::string& in_plainText)
{
    unsigned char key[32];
    unsigned char iv[16];
    DeriveKeyAndIv(key, iv);
    CipherContext ctx = NewContext();
    std::string result;
    std::vector<unsigned char> out(in_plainText.size() + AES_BLOCK);
    int length = 0;
    int finalLength = 0;
    if (1 != EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv) ||
        1 != EVP_EncryptUpdate(ctx.get(), out.data(), &length,
                               reinterpret_cast<const unsigned char*>(in_plainText.data()),
                               static_cast<int>(in_plainText.size())) ||
        1 != EVP_EncryptFinal_ex(ctx.get(), out.data() + length, &finalLength)) {
        TALVIK_THROW(ErrorException(Support::DIAG_GENERAL_ERROR, DS_COMPONENT_ID, "DSOpenSSLError",
                                    std::vector<talvik_wstring>{"EVP_Encrypt", "cipher failure"}));
    }
    result.assign(reinterpret_cast<const char*>(out.data()), length + finalLength);
    return result;
}

}  // namespace Impl

DriverID::DriverID(const talvik_wstring& in_path)
{
    Impl::DecryptIDFile(in_path, m_plainText);
    if (m_plainText.empty())
        return;
    Impl::CollectDriverIDValues(m_plainText, m_values);
}

DriverID& DriverID::Instance(const talvik_wstring& in_path)
{
    // After creation the map is only read, so lookups take no lock.
    ReaderState& state = State();
    if (DriverID* existing = state.s_instance.load(std::memory_order_acquire))
        return *existing;
    CriticalSectionLock lock(state.DID_CRITICAL_SECTION);
    DriverID* instance = state.s_instance.load(std::memory_order_relaxed);
    if (!instance) {
        instance = new DriverID(in_path);  // kept until the process ends
        state.s_instance.store(instance, std::memory_order_release);
    }
    return *instance;
}

const talvik_wstring& DriverID::GetDriverIDValue(const talvik_wstring& in_path,
                                                 const talvik_wstring& in_key,
                                                 const DriverID* in_instance)
{
    const DriverID& instance = in_instance ? *in_instance : Instance(in_path);
    ValueMap::const_iterator it = instance.m_values.find(in_key);
    return it == instance.m_values.end() ? DID_VAL_NOT_FOUND() : it->second;
}

bool DriverID::HasDIDFile(const talvik_wstring& in_path)
{
    Instance(in_path);
    return State().s_isValidDIDFileFound;
}

}  // namespace DriverSupport
}  // namespace Talvik
