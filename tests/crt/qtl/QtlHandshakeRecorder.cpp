#include "QtlHandshakeRecorder.h"

// Test helpers; fuzz targets leave them out.
#ifndef QTL_RECORDER_ONLY
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "QtlTlsTestSupport.h"

std::vector<std::vector<uint8_t>> qtl_test::DerCertificates(const std::string& pem) {
  std::vector<std::vector<uint8_t>> out;
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  while (X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    unsigned char* der = nullptr;
    int len = i2d_X509(x, &der);
    out.emplace_back(der, der + len);
    OPENSSL_free(der);
    X509_free(x);
  }
  BIO_free(bio);
  return out;
}
#endif
