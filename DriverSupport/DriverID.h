// DriverID: the values of the driver-ID file, an enciphered XML file of
// product settings beside the driver library. The file is read once per
// process; a missing or unreadable file simply yields no values.
#pragma once

#include <map>
#include <string>

#include "talvik_wstring.h"

namespace Talvik {
namespace DriverSupport {

// Keys of the product values that DSProductHelper reads.
extern const Support::talvik_wstring DID_VENDOR_NAME_KEY;
extern const Support::talvik_wstring DID_DRIVER_NAME_KEY;
extern const Support::talvik_wstring DID_PRODUCT_NAME_KEY;
extern const Support::talvik_wstring DID_VERSION_NUMBER_KEY;
extern const Support::talvik_wstring DID_ACCESS_MODE_KEY;
extern const Support::talvik_wstring DID_USE_FILE_NAME_FOR_SQL_DRIVER_NAME;
extern const Support::talvik_wstring DID_DISABLE_OPTIMIZED_ENCODING_CONVERTER_DEFAULT_VALUE;

class DriverID {
public:
    typedef std::map<Support::talvik_wstring, Support::talvik_wstring> ValueMap;

    // Deciphers the file and collects its pairs; never fails (whatever goes
    // wrong leaves fewer or no pairs).
    explicit DriverID(const Support::talvik_wstring& in_path);

    DriverID(const DriverID&) = delete;
    DriverID& operator=(const DriverID&) = delete;

    // The value of a key (matched exactly), or the NULL string. With a null
    // instance the process-wide one answers, made from the first path asked
    // for; later paths are ignored.
    static const Support::talvik_wstring& GetDriverIDValue(const Support::talvik_wstring& in_path,
                                                           const Support::talvik_wstring& in_key,
                                                           const DriverID* in_instance);

    // Whether a driver-ID file was opened and read to its end (also when its
    // text turned out not to be XML).
    static bool HasDIDFile(const Support::talvik_wstring& in_path);

    const ValueMap& GetValues() const { return m_values; }

private:
    static DriverID& Instance(const Support::talvik_wstring& in_path);

    std::string m_plainText;
    ValueMap m_values;
};

namespace Impl {

// Deciphers a driver-ID file into out_plainText; a file that does not open
// leaves it empty. Errors are dropped with what was read so far.
void DecryptIDFile(const Support::talvik_wstring& in_path, std::string& out_plainText);

// Collects the pairs of a plain text into io_values (the flat leaf-element
// rule); the pairs before a syntax error stay.
void CollectDriverIDValues(const std::string& in_plainText, DriverID::ValueMap& io_values);

// Enciphers a plain text as a driver-ID file with the build's key material
// (the writer tool and tests).
std::string EncryptIDText(const std::string& in_plainText);

}  // namespace Impl
}  // namespace DriverSupport
}  // namespace Talvik
