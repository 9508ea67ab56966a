// DES password hashing. The traditional crypt is deprecated in the TLS
// library; it stays for the stored hashes that need it, with the warning
// silenced in this unit only.
#include <openssl/des.h>

#include <cstring>

#include "DSEncryptionUtils.h"

namespace Talvik {
namespace DriverSupport {

void DSEncryptionUtils::DESEncrypt(const std::string& in_password, const std::string& in_salt,
                                   std::string& out_result)
{
    char result[14] = {0};
    // The crypt reads two salt characters; a shorter salt is padded.
    char salt[3] = {'.', '.', 0};
    std::memcpy(salt, in_salt.data(), in_salt.size() < 2 ? in_salt.size() : 2);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    DES_fcrypt(in_password.c_str(), salt, result);
#pragma GCC diagnostic pop
    out_result.assign(result, 13);
}

}  // namespace DriverSupport
}  // namespace Talvik
