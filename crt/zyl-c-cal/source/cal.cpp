// Start-up and clean-up of the crypto abstraction.
#include "zyl/cal/cal.h"

#include "cal_private.h"
#include "zyl/common/common_library.h"

namespace {

// Brings the crypto library up and down, guarded by one flag so that repeated calls do nothing.
// Start-up starts the common library, registers the error texts and log subjects defined here and
// then resolves libcrypto; clean-up undoes these steps in reverse order. Starts are not counted:
// one clean-up undoes any number of them, and a later start runs the whole sequence again.
bool s_cal_library_initialized = false;
zyl_allocator* s_cal_allocator = nullptr;

#define ZYL_DEFINE_CAL_ERROR(C, ES) ZYL_DEFINE_ERROR_INFO(C, ES, "zyl-c-cal")

const zyl_error_info s_errors[] = {
    ZYL_DEFINE_CAL_ERROR(ZYL_ERROR_CAL_SIGNATURE_VALIDATION_FAILED, "Verify on a cryptographic signature failed."),
    ZYL_DEFINE_CAL_ERROR(ZYL_ERROR_CAL_MISSING_REQUIRED_KEY_COMPONENT,
                         "An attempt was made to perform an Asymmetric cryptographic operation with the"
                         "wrong key component. For example, attempt to"
                         "verify a signature with a private key or sign a message with a public key."),
    ZYL_DEFINE_CAL_ERROR(ZYL_ERROR_CAL_INVALID_KEY_LENGTH_FOR_ALGORITHM,
                         "A key length was used for an algorithm that needs a different key length"),
    ZYL_DEFINE_CAL_ERROR(ZYL_ERROR_CAL_UNKNOWN_OBJECT_IDENTIFIER,
                         "An ASN.1 OID was encountered that wasn't expected or understood. Most likely, an "
                         "unsupported algorithm was encountered."),
    ZYL_DEFINE_CAL_ERROR(ZYL_ERROR_CAL_MALFORMED_ASN1_ENCOUNTERED,
                         "An ASN.1 DER decoding operation failed on malformed input."),
    ZYL_DEFINE_CAL_ERROR(ZYL_ERROR_CAL_MISMATCHED_DER_TYPE,
                         "An invalid DER type was requested during encoding/decoding"),
    ZYL_DEFINE_CAL_ERROR(ZYL_ERROR_CAL_UNSUPPORTED_ALGORITHM,
                         "The specified algorithim is unsupported on this platform."),
};

// Registered by address, and the same address takes it out again, so this record and the array
// behind it have static storage.
const zyl_error_info_list s_error_list = {s_errors, static_cast<uint16_t>(ZYL_ARRAY_SIZE(s_errors))};

const zyl_log_subject_info s_subjects[] = {
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_CAL_GENERAL, "zyl-c-cal",
                                "Subject for Cal logging that doesn't belong to any particular category"),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_CAL_ECC, "ecc", "Subject for elliptic curve cryptography specific logging."),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_CAL_HASH, "hash", "Subject for hashing specific logging."),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_CAL_HMAC, "hmac", "Subject for hmac specific logging."),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_CAL_DER, "der", "Subject for der specific logging."),
    ZYL_DEFINE_LOG_SUBJECT_INFO(ZYL_LS_CAL_LIBCRYPTO_RESOLVE, "libcrypto_resolve",
                                "Subject for libcrypto symbol resolution logging."),
};

const zyl_log_subject_info_list s_subject_list = {s_subjects, ZYL_ARRAY_SIZE(s_subjects)};

}  // namespace

void zyl_cal_library_init(struct zyl_allocator* allocator) {
  if (s_cal_library_initialized) {
    return;
  }
  // The common library starts first and is cleaned up last, so it is up during both registrations
  // and the libcrypto resolution.
  zyl_common_library_init(allocator);
  zyl_register_error_info(&s_error_list);
  zyl_register_log_subject_info_list(&s_subject_list);
  // Comes after the registrations, so the log subject for symbol resolution is in place before the
  // search begins.
  zyl_cal_private_resolve_libcrypto(allocator);
  s_cal_allocator = allocator;
  s_cal_library_initialized = true;
}

void zyl_cal_library_clean_up(void) {
  // A clean-up without a start, or a second one in a row, must not unregister lists that are not
  // registered.
  if (!s_cal_library_initialized) {
    return;
  }
  s_cal_library_initialized = false;
  s_cal_allocator = nullptr;
  // libcrypto goes while the error and log lists are still registered, the mirror image of
  // start-up.
  zyl_cal_private_release_libcrypto();
  zyl_unregister_log_subject_info_list(&s_subject_list);
  zyl_unregister_error_info(&s_error_list);
  zyl_common_library_clean_up();
}
