// PEM reader: one object per call, its Base64 body decoded into DER bytes.
#include <cstring>

#include "stuffer/qtl_stuffer.h"

#define QTL_CHECK_STUFFER(s) QTL_TRY(qtl_stuffer_validate(s))

namespace {
const char kBegin[] = "BEGIN ";
const char kEnd[] = "END ";
const uint32_t kMaxDelimiters = 64;
const uint32_t kBase64LineLength = 64;
}  // namespace

int qtl_stuffer_pem_read_encapsulation_line(qtl_stuffer* pem, const char* encap_marker, const char* keyword) {
  QTL_TRY(qtl_stuffer_skip_to_char(pem, '-'));
  QTL_TRY(qtl_stuffer_skip_expected_char(pem, '-', 1, kMaxDelimiters, nullptr));
  QTL_TRY(qtl_stuffer_read_expected_str(pem, encap_marker));
  QTL_TRY(qtl_stuffer_read_expected_str(pem, keyword));
  QTL_TRY(qtl_stuffer_skip_expected_char(pem, '-', 1, kMaxDelimiters, nullptr));
  // An END line run into the next BEGIN line: its dashes were taken too, so
  // leave one for the next object's line.
  if (std::strcmp(encap_marker, kEnd) == 0 && qtl_stuffer_peek_check_for_str(pem, kBegin) == 0)
    QTL_TRY(qtl_stuffer_rewind_read(pem, 1));
  return qtl_stuffer_skip_whitespace(pem, nullptr);
}

int qtl_stuffer_data_from_pem(qtl_stuffer* pem, qtl_stuffer* asn1, const char* keyword) {
  QTL_CHECK_STUFFER(pem);
  QTL_CHECK_STUFFER(asn1);
  QTL_ENSURE_REF(keyword);
  QTL_TRY(qtl_stuffer_pem_read_encapsulation_line(pem, kBegin, keyword));

  uint8_t buf[kBase64LineLength];
  qtl_blob buf_blob{};
  QTL_TRY(qtl_blob_init(&buf_blob, buf, sizeof(buf)));
  qtl_stuffer base64{};
  QTL_TRY(qtl_stuffer_init(&base64, &buf_blob));

  bool found_dash = false;
  while (qtl_stuffer_data_available(pem) > 0) {
    uint8_t c = 0;
    QTL_TRY(qtl_stuffer_peek_char(pem, &c));
    if (c == '-') {
      found_dash = true;
      break;
    }
    pem->read_cursor += 1;
    if (!qtl_is_base64_char(c)) continue;
    if (qtl_stuffer_space_remaining(&base64) == 0) {
      QTL_TRY(qtl_stuffer_read_base64(&base64, asn1));
      QTL_TRY(qtl_stuffer_rewrite(&base64));
    }
    QTL_TRY(qtl_stuffer_write_uint8(&base64, c));
  }
  QTL_ENSURE(found_dash, QTL_ERR_STUFFER_OUT_OF_DATA);
  QTL_TRY(qtl_stuffer_read_base64(&base64, asn1));
  return qtl_stuffer_pem_read_encapsulation_line(pem, kEnd, keyword);
}

int qtl_stuffer_certificate_from_pem(qtl_stuffer* pem, qtl_stuffer* asn1) {
  return qtl_stuffer_data_from_pem(pem, asn1, "CERTIFICATE");
}

int qtl_stuffer_dhparams_from_pem(qtl_stuffer* pem, qtl_stuffer* asn1) {
  return qtl_stuffer_data_from_pem(pem, asn1, "DH PARAMETERS");
}

int qtl_stuffer_private_key_from_pem(qtl_stuffer* pem, qtl_stuffer* asn1) {
  QTL_CHECK_STUFFER(pem);
  QTL_CHECK_STUFFER(asn1);
  // Between attempts asn1 is wiped, not only reread: an attempt that failed
  // after its BEGIN line may have written bytes that must not precede the key.
  if (qtl_stuffer_data_from_pem(pem, asn1, "RSA PRIVATE KEY") == 0) return 0;
  QTL_TRY(qtl_stuffer_reread(pem));
  QTL_TRY(qtl_stuffer_wipe(asn1));
  // A leading EC parameters block is read and discarded.
  if (qtl_stuffer_data_from_pem(pem, asn1, "EC PARAMETERS") != 0) QTL_TRY(qtl_stuffer_reread(pem));
  QTL_TRY(qtl_stuffer_wipe(asn1));
  if (qtl_stuffer_data_from_pem(pem, asn1, "EC PRIVATE KEY") == 0) return 0;
  QTL_TRY(qtl_stuffer_reread(pem));
  QTL_TRY(qtl_stuffer_wipe(asn1));
  return qtl_stuffer_data_from_pem(pem, asn1, "PRIVATE KEY");
}
