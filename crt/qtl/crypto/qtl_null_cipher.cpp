// Record sequence numbers and the cipher of records sent before any keys.
#include <cstring>

#include "crypto/qtl_cipher.h"
#include "utils/qtl_safety.h"

// Advances and reads big-endian record sequence numbers, and supplies a cipher table whose
// operations pass data through unchanged. The increment carries from the last byte towards the
// first: 00 FF becomes 01 00. When the first byte wraps too, the number is left at zero and the
// call fails with QTL_ERR_RECORD_LIMIT.
int qtl_increment_sequence_number(qtl_blob* sequence_number) {
  QTL_ENSURE_REF(sequence_number);
  for (uint32_t j = sequence_number->size; j > 0; --j) {
    sequence_number->data[j - 1] += 1;
    if (sequence_number->data[j - 1] != 0) return 0;
    if (j == 1) QTL_BAIL(QTL_ERR_RECORD_LIMIT);
  }
  return 0;
}

int qtl_sequence_number_to_uint64(const qtl_blob* sequence_number, uint64_t* output) {
  QTL_ENSURE_REF(sequence_number);
  QTL_ENSURE_REF(output);
  uint64_t v = 0;
  // Most significant byte first: 01 02 gives 258. Beyond eight bytes only the last eight count.
  for (uint32_t i = 0; i < sequence_number->size; ++i) v = (v << 8) | sequence_number->data[i];
  *output = v;
  return 0;
}

bool qtl_stream_cipher_null_available() { return true; }
int qtl_stream_cipher_null_init(qtl_session_key*) { return 0; }
// The key blob is ignored, since no key is used.
int qtl_stream_cipher_null_get_key(qtl_session_key*, qtl_blob*) { return 0; }
int qtl_stream_cipher_null_destroy_key(qtl_session_key*) { return 0; }

int qtl_stream_cipher_null_endecrypt(qtl_session_key*, qtl_blob* in, qtl_blob* out) {
  QTL_ENSURE_REF(in);
  QTL_ENSURE_REF(out);
  QTL_ENSURE(out->size >= in->size, QTL_ERR_SIZE_MISMATCH);
  // In-place and empty records need no copy; memmove also permits partly overlapping buffers.
  if (in->data != out->data && in->size > 0) {
    QTL_ENSURE(in->data != nullptr && out->data != nullptr, QTL_ERR_NULL);
    memmove(out->data, in->data, in->size);
  }
  return 0;
}

const qtl_cipher qtl_null_cipher = {QTL_STREAM,
                                    {{qtl_stream_cipher_null_endecrypt, qtl_stream_cipher_null_endecrypt}, {}, {}, {}},
                                    0,
                                    qtl_stream_cipher_null_available,
                                    qtl_stream_cipher_null_init,
                                    qtl_stream_cipher_null_get_key,
                                    qtl_stream_cipher_null_get_key,
                                    qtl_stream_cipher_null_destroy_key};
