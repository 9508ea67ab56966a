// Fuzz targets of the crypto wrappers' parsers of peer input (clang,
// -DPLENTH_BUILD_FUZZ=ON):
//  - qtl_ecdhe_params_fuzz: ServerKeyExchange ECDHE parameters and the
//    client's point, against a fixed server key;
//  - qtl_dh_params_fuzz: ServerDHParams (p, g, Ys) and a client's Yc;
//  - qtl_der_keys_fuzz: DER private keys and certificates.
// Run: build/fuzz/tests/crt/qtl/<target> -max_total_time=60
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "crypto/qtl_dh.h"
#include "crypto/qtl_ecc_evp.h"
#include "crypto/qtl_pkey.h"
#include "utils/qtl_random.h"

namespace {

void Init() {
  static bool done = false;
  if (done) return;
  setenv("QTL_DONT_MLOCK", "1", 1);
  qtl_fips_init();
  if (qtl_mem_init() != 0 || qtl_rand_init() != 0) std::abort();
  done = true;
}

#if defined(QTL_ECDHE_PARAMS_FUZZ)
void Run(std::vector<uint8_t>& in) {
  qtl_stuffer s{};
  if (qtl_stuffer_init_ro_from_string(&s, in.data(), static_cast<uint32_t>(in.size())) != 0) return;
  qtl_blob signed_data{};
  qtl_ecdhe_raw_server_params raw{};
  qtl_ecc_evp_params peer{};
  if (qtl_ecc_evp_read_params(&s, &signed_data, &raw) == 0) qtl_ecc_evp_parse_params(&raw, &peer);
  // The rest of the input as a client's key exchange on the parsed or first curve.
  qtl_ecc_evp_params server{peer.negotiated_curve ? peer.negotiated_curve : &qtl_ecc_curve_secp256r1, nullptr};
  if (qtl_ecc_evp_generate_ephemeral_key(&server) == 0) {
    qtl_blob secret{};
    if (qtl_ecc_evp_compute_shared_secret_as_server(&server, &s, &secret) == 0) qtl_free(&secret);
    if (peer.evp_pkey && qtl_ecc_evp_compute_shared_secret_from_params(&server, &peer, &secret) == 0) qtl_free(&secret);
  }
  qtl_ecc_evp_params_free(&server);
  qtl_ecc_evp_params_free(&peer);
}
#elif defined(QTL_DH_PARAMS_FUZZ)
void Run(std::vector<uint8_t>& in) {
  qtl_stuffer s{};
  if (qtl_stuffer_init_ro_from_string(&s, in.data(), static_cast<uint32_t>(in.size())) != 0) return;
  qtl_blob parts[3] = {};
  for (qtl_blob& b : parts) {
    uint16_t n = 0;
    if (qtl_stuffer_read_uint16(&s, &n) != 0 || qtl_stuffer_data_available(&s) < n) return;
    b = qtl_blob{s.blob.data + s.read_cursor, n, 0, 0};
    qtl_stuffer_skip_read(&s, n);
  }
  qtl_dh_params params{};
  if (qtl_dh_p_g_Ys_to_dh_params(&params, &parts[0], &parts[1], &parts[2]) == 0) {
    // A client's Yc from the remaining bytes, against the received group.
    qtl_blob secret{};
    if (qtl_dh_generate_ephemeral_key(&params) == 0 && qtl_dh_compute_shared_secret_as_server(&params, &s, &secret) == 0)
      qtl_free(&secret);
  }
  qtl_dh_params_free(&params);
}
#elif defined(QTL_DER_KEYS_FUZZ)
void Run(std::vector<uint8_t>& in) {
  qtl_blob b{in.data(), static_cast<uint32_t>(in.size()), 0, 0};
  qtl_pkey key{}, pub{};
  qtl_pkey_zero_init(&key);
  qtl_asn1der_to_private_key(&key, &b);
  qtl_pkey_free(&key);
  qtl_pkey_zero_init(&pub);
  qtl_pkey_type type = QTL_PKEY_TYPE_UNKNOWN;
  qtl_asn1der_to_public_key_and_type(&pub, &type, &b);
  qtl_pkey_free(&pub);
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Init();
  std::vector<uint8_t> copy(data, data + size);
  if (copy.empty()) copy.push_back(0);
  Run(copy);
  return 0;
}
