// The security policies and the selection table that names them.
#include "tls/qtl_security_policies.h"

#include <strings.h>

#include <openssl/obj_mac.h>

#include "crypto/qtl_pkey.h"

// id, minimum version, cipher list, KEM list, signature list, certificate
// signature list, curve list.
#define QTL_POLICY(id, min_version, ciphers, kems, sigs, cert_sigs, curves)                                    \
  const qtl_security_policy security_policy_##id = {min_version, &cipher_preferences_##ciphers, kems,         \
                                                    &qtl_signature_preferences_##sigs, cert_sigs,             \
                                                    &qtl_ecc_preferences_##curves};
// Defines the security policies as constant bundles of a minimum protocol version and pointers to
// shared preference lists, then publishes them by name in a table ended by a null row. Because the
// lists are shared, editing one changes every policy that points to it. qtl_security_policies_init
// must run before the extension and TLS 1.3 queries: it validates each row and fills the row's
// three flags, which start at 0. Those queries read the flags for a policy held by the table and
// scan the cipher suites for one that is not. Name lookups walk the same table and hand out
// pointers to the constants, not copies.
QTL_POLICY(lb_tls_1_0_2015_04, QTL_TLS10, 20150306, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(lb_tls_1_0_2015_05, QTL_TLS10, 20160411, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(lb_tls_1_0_2016_08, QTL_TLS10, 20160804, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(lb_tls_1_1_2017_01, QTL_TLS11, 20170718, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(lb_tls_1_2_2017_01, QTL_TLS12, 20170718_gcm, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(lb_tls_1_2_ext_2018_06, QTL_TLS12, 20170405_gcm, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(lb_fs_2018_06, QTL_TLS10, 20190214, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(lb_fs_1_1_2019_08, QTL_TLS11, 20190214_gcm, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(lb_fs_1_2_2019_08, QTL_TLS12, 20190214_gcm, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(lb_fs_1_2_res_2020_10, QTL_TLS12, 20210816_gcm, &qtl_kem_preferences_null, 20200207, nullptr, 20200310)
QTL_POLICY(cdn_ssl_v3, QTL_SSLV3, 20140601, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(cdn_ssl_v3_2016, QTL_SSLV3, 20141001, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(cdn_ssl_v3_2017, QTL_SSLV3, 20150202, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(cdn_tls_1_0_2014, QTL_TLS10, 20150214, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(cdn_tls_1_0_2016, QTL_TLS10, 20160824, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(cdn_tls_1_0_2018, QTL_TLS10, 20170328, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(cdn_tls_1_0_2019, QTL_TLS10, 20190120, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(cdn_tls_1_0_2021, QTL_TLS10, 20210825, &qtl_kem_preferences_null, 20200207, nullptr, 20200310)
QTL_POLICY(cdn_tls_1_1_2016, QTL_TLS11, 20160411, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(cdn_tls_1_1_2018, QTL_TLS11, 20170328_gcm, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(cdn_tls_1_1_2021, QTL_TLS11, 20210825_gcm, &qtl_kem_preferences_null, 20200207, nullptr, 20200310)
QTL_POLICY(cdn_tls_1_2_2018, QTL_TLS12, 20190121, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(cdn_tls_1_2_2019, QTL_TLS12, 20190122, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(cdn_tls_1_2_2021, QTL_TLS12, 20190801, &qtl_kem_preferences_null, 20200207, nullptr, 20200310)
QTL_POLICY(cdn_tls_1_2_2021_gcm, QTL_TLS12, 20210816_gcm, &qtl_kem_preferences_null, 20200207, nullptr, 20200310)
QTL_POLICY(cdn_tls_1_2_2021_strict, QTL_TLS12, 20210816, &qtl_kem_preferences_null, 20200207, nullptr, 20200310)
QTL_POLICY(default_tls13, QTL_TLS10, 20210831, &qtl_kem_preferences_null, 20200207, &qtl_certificate_signature_preferences_20201110, 20200310)
QTL_POLICY(zyl_crt_sdk_sslv3_0, QTL_SSLV3, zyl_crt_sdk_ssl_v3, &qtl_kem_preferences_null, 20200207, nullptr, 20200310)
QTL_POLICY(zyl_crt_sdk_tlsv1_0, QTL_TLS10, zyl_crt_sdk_default, &qtl_kem_preferences_null, 20200207, nullptr, 20200310)
QTL_POLICY(zyl_crt_sdk_tlsv1_1, QTL_TLS11, zyl_crt_sdk_default, &qtl_kem_preferences_null, 20200207, nullptr, 20200310)
QTL_POLICY(zyl_crt_sdk_tlsv1_2, QTL_TLS12, zyl_crt_sdk_default, &qtl_kem_preferences_null, 20200207, nullptr, 20200310)
QTL_POLICY(zyl_crt_sdk_tlsv1_3, QTL_TLS13, zyl_crt_sdk_tls_13, &qtl_kem_preferences_null, 20200207, nullptr, 20200310)
QTL_POLICY(keyvo_tls_1_0_2018_10, QTL_TLS10, keyvo_tls_1_0_2018_10, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(keyvo_tls_1_0_2021_08, QTL_TLS10, keyvo_tls_1_0_2021_08, &qtl_kem_preferences_null, 20200207, nullptr, 20200310)
QTL_POLICY(keyvo_fips_tls_1_2_2018_10, QTL_TLS12, keyvo_fips_tls_1_2_2018_10, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(keyvo_fips_tls_1_2_2021_08, QTL_TLS12, keyvo_fips_tls_1_2_2021_08, &qtl_kem_preferences_null, 20200207, nullptr, 20140601)
QTL_POLICY(keyvo_pq_tls_1_0_2019_06, QTL_TLS10, keyvo_pq_tls_1_0_2019_06, &qtl_kem_preferences_keyvo_pq_tls_1_0_2019_06, 20140601, nullptr, 20140601)
QTL_POLICY(keyvo_pq_tls_1_0_2020_02, QTL_TLS10, keyvo_pq_tls_1_0_2020_02, &qtl_kem_preferences_keyvo_pq_tls_1_0_2020_02, 20140601, nullptr, 20140601)
QTL_POLICY(keyvo_pq_tls_1_0_2020_07, QTL_TLS10, keyvo_pq_tls_1_0_2020_07, &qtl_kem_preferences_keyvo_pq_tls_1_0_2020_07, 20140601, nullptr, 20140601)
QTL_POLICY(pq_sike_test_tls_1_0_2019_11, QTL_TLS10, pq_sike_test_tls_1_0_2019_11, &qtl_kem_preferences_pq_sike_test_tls_1_0_2019_11, 20140601, nullptr, 20140601)
QTL_POLICY(pq_sike_test_tls_1_0_2020_02, QTL_TLS10, pq_sike_test_tls_1_0_2020_02, &qtl_kem_preferences_pq_sike_test_tls_1_0_2020_02, 20140601, nullptr, 20140601)
QTL_POLICY(pq_tls_1_0_2020_12, QTL_TLS10, pq_tls_1_0_2020_12, &qtl_kem_preferences_pq_tls_1_0_2020_12, 20200207, nullptr, 20200310)
QTL_POLICY(pq_tls_1_1_2021_05_17, QTL_TLS11, pq_tls_1_1_2021_05_17, &qtl_kem_preferences_pq_tls_1_0_2021_05, 20140601, nullptr, 20200310)
QTL_POLICY(pq_tls_1_0_2021_05_18, QTL_TLS10, pq_tls_1_0_2021_05_18, &qtl_kem_preferences_pq_tls_1_0_2021_05, 20140601, nullptr, 20200310)
QTL_POLICY(pq_tls_1_0_2021_05_19, QTL_TLS10, pq_tls_1_0_2021_05_19, &qtl_kem_preferences_pq_tls_1_0_2021_05, 20140601, nullptr, 20200310)
QTL_POLICY(pq_tls_1_0_2021_05_20, QTL_TLS10, keyvo_pq_tls_1_0_2020_07, &qtl_kem_preferences_pq_tls_1_0_2021_05, 20140601, nullptr, 20200310)
QTL_POLICY(pq_tls_1_1_2021_05_21, QTL_TLS11, pq_tls_1_1_2021_05_21, &qtl_kem_preferences_pq_tls_1_0_2021_05, 20200207, nullptr, 20200310)
QTL_POLICY(pq_tls_1_0_2021_05_22, QTL_TLS10, pq_tls_1_0_2021_05_22, &qtl_kem_preferences_pq_tls_1_0_2021_05, 20200207, nullptr, 20200310)
QTL_POLICY(pq_tls_1_0_2021_05_23, QTL_TLS10, pq_tls_1_0_2021_05_23, &qtl_kem_preferences_pq_tls_1_0_2021_05, 20200207, nullptr, 20200310)
QTL_POLICY(pq_tls_1_0_2021_05_24, QTL_TLS10, pq_tls_1_0_2021_05_24, &qtl_kem_preferences_pq_tls_1_0_2021_05, 20200207, nullptr, 20200310)
QTL_POLICY(pq_tls_1_0_2021_05_25, QTL_TLS10, pq_tls_1_0_2021_05_25, &qtl_kem_preferences_pq_tls_1_0_2021_05, 20140601, nullptr, 20200310)
QTL_POLICY(pq_tls_1_0_2021_05_26, QTL_TLS10, pq_tls_1_0_2021_05_26, &qtl_kem_preferences_pq_tls_1_0_2021_05, 20200207, nullptr, 20200310)
QTL_POLICY(20140601, QTL_SSLV3, 20140601, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(20141001, QTL_TLS10, 20141001, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(20150202, QTL_TLS10, 20150202, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(20150214, QTL_TLS10, 20150214, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(20150306, QTL_TLS10, 20150306, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(20160411, QTL_TLS10, 20160411, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(20160804, QTL_TLS10, 20160804, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(20160824, QTL_TLS10, 20160824, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(20170210, QTL_TLS10, 20170210, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(20170328, QTL_TLS10, 20170328, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(20170328_gcm, QTL_TLS10, 20170328_gcm, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(20190214, QTL_TLS10, 20190214, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(20190214_gcm, QTL_TLS10, 20190214_gcm, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(20210825, QTL_TLS10, 20210825, &qtl_kem_preferences_null, 20200207, nullptr, 20200310)
QTL_POLICY(20210825_gcm, QTL_TLS10, 20210825_gcm, &qtl_kem_preferences_null, 20200207, nullptr, 20200310)
QTL_POLICY(20170405, QTL_TLS10, 20170405, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(20170405_gcm, QTL_TLS10, 20170405_gcm, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(20170718, QTL_TLS10, 20170718, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(20170718_gcm, QTL_TLS10, 20170718_gcm, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(20190120, QTL_TLS10, 20190120, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(20190121, QTL_TLS10, 20190121, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(20190122, QTL_TLS10, 20190122, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(20190801, QTL_TLS10, 20190801, &qtl_kem_preferences_null, 20200207, nullptr, 20200310)
QTL_POLICY(20190802, QTL_TLS10, 20190801, &qtl_kem_preferences_null, 20200207, nullptr, 20140601)
QTL_POLICY(20201021, QTL_TLS10, 20190122, &qtl_kem_preferences_null, 20201021, nullptr, 20201021)
QTL_POLICY(20210816, QTL_TLS12, 20210816, &qtl_kem_preferences_null, 20210816, nullptr, 20210816)
QTL_POLICY(20210816_gcm, QTL_TLS12, 20210816_gcm, &qtl_kem_preferences_null, 20210816, nullptr, 20210816)
QTL_POLICY(test_all, QTL_SSLV3, test_all, &qtl_kem_preferences_keyvo_pq_tls_1_0_2020_07, 20201021, nullptr, test_all)
QTL_POLICY(test_all_fips, QTL_TLS10, test_all_fips, &qtl_kem_preferences_null, 20201021, nullptr, 20201021)
QTL_POLICY(test_all_ecdsa, QTL_TLS10, test_all_ecdsa, &qtl_kem_preferences_null, 20201021, nullptr, test_all)
QTL_POLICY(test_all_rsa_kex, QTL_TLS10, test_all_rsa_kex, &qtl_kem_preferences_null, 20140601, nullptr, 20140601)
QTL_POLICY(test_ecdsa_priority, QTL_SSLV3, test_ecdsa_priority, &qtl_kem_preferences_null, 20201021, nullptr, test_all)
QTL_POLICY(test_all_tls12, QTL_SSLV3, test_all_tls12, &qtl_kem_preferences_keyvo_pq_tls_1_0_2020_07, 20201021, nullptr, 20201021)
QTL_POLICY(test_all_tls13, QTL_SSLV3, test_all_tls13, &qtl_kem_preferences_null, 20201021, nullptr, test_all)
QTL_POLICY(null, QTL_TLS10, null, &qtl_kem_preferences_null, null, nullptr, null)
#undef QTL_POLICY

// Rows 3 to 29 are named after the platform's load balancers (LB) and
// content-delivery network (CDN).
qtl_security_policy_selection security_policy_selection[QTL_SECURITY_POLICY_ROWS + 1] = {
  {"default", &security_policy_20170210, 0, 0, 0},
  {"default_tls13", &security_policy_default_tls13, 0, 0, 0},
  {"default_fips", &security_policy_20170405, 0, 0, 0},
  {"LB-TLS-1-0-2015-04", &security_policy_lb_tls_1_0_2015_04, 0, 0, 0},
  {"LB-TLS-1-0-2015-05", &security_policy_lb_tls_1_0_2015_05, 0, 0, 0},
  {"LB-TLS-1-0-2016-08", &security_policy_lb_tls_1_0_2016_08, 0, 0, 0},
  {"LB-TLS-1-1-2017-01", &security_policy_lb_tls_1_1_2017_01, 0, 0, 0},
  {"LB-TLS-1-2-2017-01", &security_policy_lb_tls_1_2_2017_01, 0, 0, 0},
  {"LB-TLS-1-2-Ext-2018-06", &security_policy_lb_tls_1_2_ext_2018_06, 0, 0, 0},
  {"LB-FS-2018-06", &security_policy_lb_fs_2018_06, 0, 0, 0},
  {"LB-FS-1-1-2019-08", &security_policy_lb_fs_1_1_2019_08, 0, 0, 0},
  {"LB-FS-1-2-2019-08", &security_policy_lb_fs_1_2_2019_08, 0, 0, 0},
  {"LB-FS-1-2-Res-2020-10", &security_policy_lb_fs_1_2_res_2020_10, 0, 0, 0},
  {"CDN-SSL-v3", &security_policy_cdn_ssl_v3, 0, 0, 0},
  {"CDN-SSL-v3-2016", &security_policy_cdn_ssl_v3_2016, 0, 0, 0},
  {"CDN-SSL-v3-2017", &security_policy_cdn_ssl_v3_2017, 0, 0, 0},
  {"CDN-TLS-1-0-2014", &security_policy_cdn_tls_1_0_2014, 0, 0, 0},
  {"CDN-TLS-1-0-2016", &security_policy_cdn_tls_1_0_2016, 0, 0, 0},
  {"CDN-TLS-1-0-2018", &security_policy_cdn_tls_1_0_2018, 0, 0, 0},
  {"CDN-TLS-1-0-2019", &security_policy_cdn_tls_1_0_2019, 0, 0, 0},
  {"CDN-TLS-1-0-2021", &security_policy_cdn_tls_1_0_2021, 0, 0, 0},
  {"CDN-TLS-1-1-2016", &security_policy_cdn_tls_1_1_2016, 0, 0, 0},
  {"CDN-TLS-1-1-2018", &security_policy_cdn_tls_1_1_2018, 0, 0, 0},
  {"CDN-TLS-1-1-2021", &security_policy_cdn_tls_1_1_2021, 0, 0, 0},
  {"CDN-TLS-1-2-2018", &security_policy_cdn_tls_1_2_2018, 0, 0, 0},
  {"CDN-TLS-1-2-2019", &security_policy_cdn_tls_1_2_2019, 0, 0, 0},
  {"CDN-TLS-1-2-2021", &security_policy_cdn_tls_1_2_2021, 0, 0, 0},
  {"CDN-TLS-1-2-2021-Compat", &security_policy_cdn_tls_1_2_2021, 0, 0, 0},
  {"CDN-TLS-1-2-2021-GCM", &security_policy_cdn_tls_1_2_2021_gcm, 0, 0, 0},
  {"CDN-TLS-1-2-2021-Strict", &security_policy_cdn_tls_1_2_2021_strict, 0, 0, 0},
  {"ZYL-CRT-SDK-SSLv3.0", &security_policy_zyl_crt_sdk_sslv3_0, 0, 0, 0},
  {"ZYL-CRT-SDK-TLSv1.0", &security_policy_zyl_crt_sdk_tlsv1_0, 0, 0, 0},
  {"ZYL-CRT-SDK-TLSv1.1", &security_policy_zyl_crt_sdk_tlsv1_1, 0, 0, 0},
  {"ZYL-CRT-SDK-TLSv1.2", &security_policy_zyl_crt_sdk_tlsv1_2, 0, 0, 0},
  {"ZYL-CRT-SDK-TLSv1.3", &security_policy_zyl_crt_sdk_tlsv1_3, 0, 0, 0},
  {"KEYVO-TLS-1-0-2018-10", &security_policy_keyvo_tls_1_0_2018_10, 0, 0, 0},
  {"KEYVO-TLS-1-0-2021-08", &security_policy_keyvo_tls_1_0_2021_08, 0, 0, 0},
  {"KEYVO-FIPS-TLS-1-2-2018-10", &security_policy_keyvo_fips_tls_1_2_2018_10, 0, 0, 0},
  {"KEYVO-FIPS-TLS-1-2-2021-08", &security_policy_keyvo_fips_tls_1_2_2021_08, 0, 0, 0},
  {"KEYVO-PQ-TLS-1-0-2019-06", &security_policy_keyvo_pq_tls_1_0_2019_06, 0, 0, 0},
  {"KEYVO-PQ-TLS-1-0-2020-02", &security_policy_keyvo_pq_tls_1_0_2020_02, 0, 0, 0},
  {"KEYVO-PQ-TLS-1-0-2020-07", &security_policy_keyvo_pq_tls_1_0_2020_07, 0, 0, 0},
  {"PQ-SIKE-TEST-TLS-1-0-2019-11", &security_policy_pq_sike_test_tls_1_0_2019_11, 0, 0, 0},
  {"PQ-SIKE-TEST-TLS-1-0-2020-02", &security_policy_pq_sike_test_tls_1_0_2020_02, 0, 0, 0},
  {"PQ-TLS-1-0-2020-12", &security_policy_pq_tls_1_0_2020_12, 0, 0, 0},
  {"PQ-TLS-1-1-2021-05-17", &security_policy_pq_tls_1_1_2021_05_17, 0, 0, 0},
  {"PQ-TLS-1-0-2021-05-18", &security_policy_pq_tls_1_0_2021_05_18, 0, 0, 0},
  {"PQ-TLS-1-0-2021-05-19", &security_policy_pq_tls_1_0_2021_05_19, 0, 0, 0},
  {"PQ-TLS-1-0-2021-05-20", &security_policy_pq_tls_1_0_2021_05_20, 0, 0, 0},
  {"PQ-TLS-1-1-2021-05-21", &security_policy_pq_tls_1_1_2021_05_21, 0, 0, 0},
  {"PQ-TLS-1-0-2021-05-22", &security_policy_pq_tls_1_0_2021_05_22, 0, 0, 0},
  {"PQ-TLS-1-0-2021-05-23", &security_policy_pq_tls_1_0_2021_05_23, 0, 0, 0},
  {"PQ-TLS-1-0-2021-05-24", &security_policy_pq_tls_1_0_2021_05_24, 0, 0, 0},
  {"PQ-TLS-1-0-2021-05-25", &security_policy_pq_tls_1_0_2021_05_25, 0, 0, 0},
  {"PQ-TLS-1-0-2021-05-26", &security_policy_pq_tls_1_0_2021_05_26, 0, 0, 0},
  {"20140601", &security_policy_20140601, 0, 0, 0},
  {"20141001", &security_policy_20141001, 0, 0, 0},
  {"20150202", &security_policy_20150202, 0, 0, 0},
  {"20150214", &security_policy_20150214, 0, 0, 0},
  {"20150306", &security_policy_20150306, 0, 0, 0},
  {"20160411", &security_policy_20160411, 0, 0, 0},
  {"20160804", &security_policy_20160804, 0, 0, 0},
  {"20160824", &security_policy_20160824, 0, 0, 0},
  {"20170210", &security_policy_20170210, 0, 0, 0},
  {"20170328", &security_policy_20170328, 0, 0, 0},
  {"20170328_gcm", &security_policy_20170328_gcm, 0, 0, 0},
  {"20190214", &security_policy_20190214, 0, 0, 0},
  {"20190214_gcm", &security_policy_20190214_gcm, 0, 0, 0},
  {"20210825", &security_policy_20210825, 0, 0, 0},
  {"20210825_gcm", &security_policy_20210825_gcm, 0, 0, 0},
  {"20170405", &security_policy_20170405, 0, 0, 0},
  {"20170405_gcm", &security_policy_20170405_gcm, 0, 0, 0},
  {"20170718", &security_policy_20170718, 0, 0, 0},
  {"20170718_gcm", &security_policy_20170718_gcm, 0, 0, 0},
  {"20190120", &security_policy_20190120, 0, 0, 0},
  {"20190121", &security_policy_20190121, 0, 0, 0},
  {"20190122", &security_policy_20190122, 0, 0, 0},
  {"20190801", &security_policy_20190801, 0, 0, 0},
  {"20190802", &security_policy_20190802, 0, 0, 0},
  {"20200207", &security_policy_test_all_tls13, 0, 0, 0},
  {"20201021", &security_policy_20201021, 0, 0, 0},
  {"20210816", &security_policy_20210816, 0, 0, 0},
  {"20210816_GCM", &security_policy_20210816_gcm, 0, 0, 0},
  {"test_all", &security_policy_test_all, 0, 0, 0},
  {"test_all_fips", &security_policy_test_all_fips, 0, 0, 0},
  {"test_all_ecdsa", &security_policy_test_all_ecdsa, 0, 0, 0},
  {"test_all_rsa_kex", &security_policy_test_all_rsa_kex, 0, 0, 0},
  {"test_ecdsa_priority", &security_policy_test_ecdsa_priority, 0, 0, 0},
  {"test_all_tls12", &security_policy_test_all_tls12, 0, 0, 0},
  {"test_all_tls13", &security_policy_test_all_tls13, 0, 0, 0},
  {"null", &security_policy_null, 0, 0, 0},

  {nullptr, nullptr, 0, 0, 0},
};

namespace {

// Matches by address, not by content, so a copy of a listed policy is not found even when its
// fields are equal. The null version of the last row ends the walk.
const qtl_security_policy_selection* RowOf(const qtl_security_policy* policy) {
  for (const qtl_security_policy_selection* row = security_policy_selection; row->version != nullptr; ++row) {
    // Several names can share one policy: "default" and "20170210" both point to
    // security_policy_20170210, and the earlier row is returned. Which of them answers makes no
    // difference to the callers here, because the flags are worked out from the policy and come
    // out equal after the table check.
    if (row->security_policy == policy) return row;
  }
  // A null result sends the callers to AnySuite, which works the answer out from the cipher list
  // instead of a stored flag.
  return nullptr;
}

// For a policy that no row holds: whether some suite of its list passes.
bool AnySuite(const qtl_security_policy* policy, bool (*test)(const qtl_cipher_suite*)) {
  // A policy without a cipher list has no suite that could pass, so the answer is false and the
  // list is never dereferenced.
  if (policy->cipher_preferences == nullptr) return false;
  for (uint8_t i = 0; i < policy->cipher_preferences->count; ++i) {
    // Entries reach the test as they stand in the list, null ones included, since a policy outside
    // the table may never have gone through CheckRow.
    if (test(policy->cipher_preferences->suites[i])) return true;
  }
  return false;
}

// Judges by the suite's declared minimum version, relying on the version constants growing with
// the protocol. The null check matters when AnySuite calls this; CheckRow has already rejected
// null suites by the time it does.
bool SuiteNeedsTls13(const qtl_cipher_suite* suite) {
  return suite != nullptr && suite->minimum_required_tls_version >= QTL_TLS13;
}

// TLS 1.3 suites are numbered 0x1301 to 0x1305, so both bytes count: {0x13, 0x01} passes, {0x13,
// 0x06} fails on the second byte and {0xC0, 0x2F} on the first. A TLS 1.3 suite with a number
// beyond this range would need the bound raised, or CheckRow would reject every policy listing it.
bool IsTls13Iana(const uint8_t iana[QTL_TLS_CIPHER_SUITE_LEN]) {
  return iana[0] == 0x13 && iana[1] >= 1 && iana[1] <= 5;
}

// Validates one policy and records in its row what the policy's cipher suites call for. Flags are
// only raised, never cleared, so a repeated check gives the same result, but a row whose policy
// was swapped for another would keep the old flags. A row that fails part way keeps the flags
// raised up to that point.
int CheckRow(qtl_security_policy_selection* row) {
  const qtl_security_policy* policy = row->security_policy;
  // The references are checked first because the steps below read through the cipher and curve
  // lists without testing them again.
  QTL_ENSURE_REF(policy);
  QTL_ENSURE_REF(policy->cipher_preferences);
  QTL_ENSURE_REF(policy->kem_preferences);
  QTL_ENSURE_REF(policy->ecc_preferences);
  QTL_TRY(qtl_check_ecc_preferences_curves_list(policy->ecc_preferences));
  // A certificate signature list is optional and null is accepted; among the policies defined here
  // only default_tls13 has one.
  if (policy->certificate_signature_preferences != nullptr) {
    QTL_TRY(qtl_validate_certificate_signature_preferences(policy->certificate_signature_preferences));
  }
  // Only the null policy may come without curves. The exemption goes by address, so another policy
  // with an empty curve list fails here even if it copies the null policy's fields.
  if (policy != &security_policy_null) {
    QTL_ENSURE(policy->ecc_preferences->count > 0, QTL_ERR_INVALID_SECURITY_POLICY);
  }
  const qtl_cipher_preferences* ciphers = policy->cipher_preferences;
  for (uint8_t i = 0; i < ciphers->count; ++i) {
    const qtl_cipher_suite* suite = ciphers->suites[i];
    QTL_ENSURE_REF(suite);
    // The same test serves AnySuite, so a listed policy and an unlisted one are judged by the same
    // definition of a TLS 1.3 suite.
    const bool tls13 = SuiteNeedsTls13(suite);
    // One TLS 1.3 suite is enough, wherever it stands in the list; the older suites around it do
    // not lower the flag again.
    if (tls13) row->supports_tls13 = 1;
    // The declared minimum version and the IANA number must agree in both directions. A suite
    // numbered {0x13, 0x01} that declares TLS 1.2 fails, and so does one numbered {0xC0, 0x2F}
    // that declares TLS 1.3. Without this, supports_tls13 could be set by a suite that is not a
    // TLS 1.3 suite on the wire.
    QTL_ENSURE(tls13 == IsTls13Iana(suite->iana_value), QTL_ERR_INVALID_SECURITY_POLICY);
    if (qtl_cipher_suite_requires_ecc_extension(suite)) row->ecc_extension_required = 1;
    if (qtl_cipher_suite_requires_pq_extension(suite)) row->pq_kem_extension_required = 1;
  }
  // Has to come after the loop, since the post-quantum flag is final only once the whole cipher
  // list has been seen. With an unfinished flag, a policy whose only post-quantum suite stands
  // last would be refused for having KEMs it does not seem to need.
  return qtl_validate_kem_preferences(policy->kem_preferences, row->pq_kem_extension_required);
}

}  // namespace

// Takes the table as a parameter, so a table other than the global one can be checked. It must end
// with a row whose version is null, and its rows are written to. The queries below look only in
// security_policy_selection, so flags filled into another table do not reach them.
int qtl_security_policies_check_table(qtl_security_policy_selection* table) {
  QTL_ENSURE_REF(table);
  // Stops at the first row that fails: earlier rows are already filled in, later ones keep the
  // flags they had. A table holding only the end row passes.
  for (qtl_security_policy_selection* row = table; row->version != nullptr; ++row) QTL_TRY(CheckRow(row));
  return 0;
}

// Until this has run, the flags of the global table are still 0, so the three queries answer false
// for every listed policy, even one with TLS 1.3 suites. Policies outside the table do not depend
// on it.
int qtl_security_policies_init() { return qtl_security_policies_check_table(security_policy_selection); }

// Resolves a name by walking the table from the top. It does not check that the policy can be used
// with the linked libcrypto; qtl_security_policy_find_for_setting adds that. When no name matches,
// the output is left as it was.
int qtl_find_security_policy_from_version(const char* version, const qtl_security_policy** security_policy) {
  QTL_ENSURE_REF(version);
  QTL_ENSURE_REF(security_policy);
  // The end row stops the loop before its null version could be passed to strcasecmp.
  for (const qtl_security_policy_selection* row = security_policy_selection; row->version != nullptr; ++row) {
    // Case is ignored but the whole name must match: "20210816_gcm" finds the row "20210816_GCM",
    // while "20210816" finds its own row and not the longer name. Two rows whose names differ only
    // in case would leave the second unreachable.
    if (strcasecmp(version, row->version) == 0) {
      *security_policy = row->security_policy;
      return 0;
    }
  }
  // Reached only when every row was compared without a match; an empty string takes this path too,
  // as no row has an empty name.
  QTL_BAIL(QTL_ERR_INVALID_SECURITY_POLICY);
}

// The stricter lookup, for a policy about to be put to use: besides finding the name it requires
// the preference lists to be present and the minimum version to be within reach of the linked
// libcrypto.
int qtl_security_policy_find_for_setting(const char* version, const qtl_security_policy** security_policy) {
  QTL_ENSURE_REF(version);
  QTL_ENSURE_REF(security_policy);
  // The result is held in a local until all checks have passed, so a refused policy never reaches
  // the caller's pointer.
  const qtl_security_policy* found = nullptr;
  QTL_TRY(qtl_find_security_policy_from_version(version, &found));
  QTL_ENSURE_REF(found);
  QTL_ENSURE_REF(found->cipher_preferences);
  QTL_ENSURE_REF(found->kem_preferences);
  QTL_ENSURE_REF(found->signature_preferences);
  QTL_ENSURE_REF(found->ecc_preferences);
  // Compares the policy's floor, not its ceiling. Where the highest supported version is TLS 1.2,
  // "ZYL-CRT-SDK-TLSv1.3" is refused because its minimum is TLS 1.3, while "default_tls13" passes
  // with its minimum of TLS 1.0.
  QTL_ENSURE(found->minimum_protocol_version <= qtl_get_highest_fully_supported_tls_version(),
             QTL_ERR_PROTOCOL_VERSION_UNSUPPORTED);
  *security_policy = found;
  return 0;
}

// True when at least one cipher suite of the policy requires the ECC extension. The curve list
// plays no part in the answer, and a null policy gives false rather than an error.
bool qtl_ecc_is_extension_required(const qtl_security_policy* security_policy) {
  if (security_policy == nullptr) return false;
  const qtl_security_policy_selection* row = RowOf(security_policy);
  // The stored flag saves a walk over the cipher list, but it is only as current as the last table
  // check.
  if (row != nullptr) return row->ecc_extension_required;
  return AnySuite(security_policy, qtl_cipher_suite_requires_ecc_extension);
}

// Answers from the row or the cipher list in the same way as qtl_ecc_is_extension_required. For a
// listed policy that passed the table check, the answer also tells whether its kem_count is above
// 0, since qtl_validate_kem_preferences ties the two together; an unlisted policy has no such
// guarantee.
bool qtl_pq_kem_is_extension_required(const qtl_security_policy* security_policy) {
  if (security_policy == nullptr) return false;
  const qtl_security_policy_selection* row = RowOf(security_policy);
  if (row != nullptr) return row->pq_kem_extension_required;
  return AnySuite(security_policy, qtl_cipher_suite_requires_pq_extension);
}

bool qtl_security_policy_supports_tls13(const qtl_security_policy* security_policy) {
  if (security_policy == nullptr) return false;
  const qtl_security_policy_selection* row = RowOf(security_policy);
  if (row != nullptr) return row->supports_tls13;
  return AnySuite(security_policy, SuiteNeedsTls13);
}

// Checks that a KEM list is consistent in itself and fits the cipher suites beside it. The flag
// comes from the caller, which must have looked at the whole cipher list first.
int qtl_validate_kem_preferences(const qtl_kem_preferences* kem_preferences, bool pq_kem_extension_required) {
  QTL_ENSURE_REF(kem_preferences);
  // Count and pointer must be empty together: a count of 2 with a null array fails, and so does a
  // count of 0 with an array. Code that loops up to the count can then read the array without a
  // null check.
  QTL_ENSURE((kem_preferences->tls13_kem_group_count == 0) == (kem_preferences->tls13_kem_groups == nullptr),
             QTL_ERR_INVALID_SECURITY_POLICY);
  // The same pairing for the KEMs that go with the cipher suites, which are counted apart from the
  // TLS 1.3 groups.
  QTL_ENSURE((kem_preferences->kem_count == 0) == (kem_preferences->kems == nullptr),
             QTL_ERR_INVALID_SECURITY_POLICY);
  // The limit itself is allowed; one group more fails as an index out of bounds.
  QTL_ENSURE(kem_preferences->tls13_kem_group_count <= QTL_MAX_KEM_GROUPS, QTL_ERR_ARRAY_INDEX_OOB);
  // Holds in both directions: a post-quantum suite without KEMs fails, and so do KEMs that no
  // suite uses. Only kem_count is compared, so a list with TLS 1.3 groups and no KEMs is valid
  // when the flag is false.
  QTL_ENSURE(pq_kem_extension_required == (kem_preferences->kem_count > 0), QTL_ERR_INVALID_SECURITY_POLICY);
  return 0;
}

// Accepts a list with no RSA-PSS scheme or with exactly six, and refuses the numbers between and
// above. An empty list passes, while a null list or a null entry fails.
qtl_result qtl_validate_certificate_signature_preferences(const qtl_signature_preferences* preferences) {
  QTL_ENSURE_REF_RES(preferences);
  uint32_t rsa_pss = 0;
  for (uint8_t i = 0; i < preferences->count; ++i) {
    const qtl_signature_scheme* scheme = preferences->signature_schemes[i];
    QTL_ENSURE_REF_RES(scheme);
    // libcrypto has one NID for RSA-PSS whatever the digest, so schemes that differ only in their
    // digest all land in this count. Entries are counted, not distinct schemes, so a duplicate
    // adds one more.
    if (scheme->libcrypto_nid == NID_rsassaPss) ++rsa_pss;
  }
  // A list with three RSA-PSS schemes fails here. Adding or removing a single one in a certificate
  // signature list therefore makes the table check fail for each policy that uses the list.
  QTL_ENSURE_RES(rsa_pss == 0 || rsa_pss == 6, QTL_ERR_INVALID_SECURITY_POLICY);
  return QTL_RESULT_OK;
}

// Derives the ceiling from what the linked libcrypto can do, so the same policy name may be
// accepted in one build and refused in another by qtl_security_policy_find_for_setting.
uint8_t qtl_get_highest_fully_supported_tls_version() {
  // Both abilities are needed for TLS 1.3, which signs its handshake with RSA-PSS when the key is
  // RSA. If either signing or RSA-PSS certificates are lacking, the answer drops to TLS 1.2; it
  // never goes lower.
  return qtl_is_rsa_pss_signing_supported() && qtl_is_rsa_pss_certs_supported() ? QTL_TLS13 : QTL_TLS12;
}
