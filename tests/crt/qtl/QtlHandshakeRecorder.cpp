#include "QtlHandshakeRecorder.h"

#include <cstring>

#include "tls/qtl_connection.h"
#include "tls/qtl_handshake_calls.h"

namespace qtl_test {
HandshakeRecord& Handshake() {
  static HandshakeRecord record;
  return record;
}
}  // namespace qtl_test

using qtl_test::Handshake;

// Binaries that test the real extension blocks leave these out.
#ifndef QTL_REAL_EXTENSION_LISTS
int qtl_extension_list_send(qtl_extension_list_id list_type, qtl_connection*, qtl_stuffer* out) {
  Handshake().lists_sent.push_back(list_type);
  return qtl_stuffer_write_uint16(out, 0);
}

int qtl_extension_list_parse(qtl_stuffer* in, qtl_parsed_extensions_list*) {
  ++Handshake().lists_parsed;
  uint16_t len = 0;
  QTL_ENSURE(qtl_stuffer_read_uint16(in, &len) == 0, QTL_ERR_BAD_MESSAGE);
  return qtl_stuffer_skip_read(in, len);
}

int qtl_extension_list_process(qtl_extension_list_id list_type, qtl_connection*, qtl_parsed_extensions_list*) {
  Handshake().lists_processed.push_back(list_type);
  return 0;
}

qtl_parsed_extensions_list* qtl_parsed_extensions_list_new() { return new qtl_parsed_extensions_list{}; }

int qtl_parsed_extensions_list_free(qtl_parsed_extensions_list* list) {
  delete list;
  return 0;
}

#endif

int qtl_client_hello_process_server_name(qtl_connection* conn) {
  const std::string& name = Handshake().server_name_in_hello;
  QTL_ENSURE(name.size() <= QTL_MAX_SERVER_NAME, QTL_ERR_SERVER_NAME_TOO_LONG);
  memcpy(conn->server_name, name.c_str(), name.size() + 1);
  return 0;
}

int qtl_client_hello_free(qtl_client_hello* client_hello) {
  QTL_ENSURE_REF(client_hello);
  if (client_hello->raw_message.alloced) QTL_TRY(qtl_stuffer_free(&client_hello->raw_message));
  client_hello->callback_invoked = 0;
  client_hello->parsed = 0;
  client_hello->processed = 0;
  return 0;
}

// Test helpers; fuzz targets link the stand-ins alone.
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
