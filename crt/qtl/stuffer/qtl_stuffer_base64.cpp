// Base64 of RFC 4648 over stuffers: "=" fills the last group, output is one
// unbroken line.
#include "stuffer/qtl_stuffer.h"

// Translates between bytes and Base64 text, three bytes to four characters, reading from one
// stuffer and appending to another. The inverse table is built from the encoder's own alphabet, so
// the two directions cannot drift apart, and the PEM reader uses it too, to drop characters that
// are not Base64.
#define QTL_CHECK_STUFFER(s) QTL_TRY(qtl_stuffer_validate(s))

namespace {

constexpr char b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct InverseTable {
  uint8_t v[256];
  constexpr InverseTable() : v() {
    for (int i = 0; i < 256; ++i) v[i] = 255;
    for (int i = 0; i < 64; ++i) v[static_cast<uint8_t>(b64[i])] = static_cast<uint8_t>(i);
    // 64 lies just outside the digits 0 to 63, so padding counts as a Base64 character but can be
    // told from data; 255 marks the rest.
    v[static_cast<uint8_t>('=')] = 64;
  }
};
constexpr InverseTable b64_inverse;

}  // namespace

bool qtl_is_base64_char(unsigned char c) { return b64_inverse.v[c] != 255; }

int qtl_stuffer_read_base64(qtl_stuffer* stuffer, qtl_stuffer* out) {
  QTL_CHECK_STUFFER(stuffer);
  QTL_CHECK_STUFFER(out);
  while (qtl_stuffer_data_available(stuffer) >= 4) {
    uint8_t c[4];
    QTL_TRY(qtl_stuffer_read_bytes(stuffer, c, 4));
    uint8_t v0 = b64_inverse.v[c[0]], v1 = b64_inverse.v[c[1]];
    uint8_t v2 = b64_inverse.v[c[2]], v3 = b64_inverse.v[c[3]];
    if (v0 == 255) {
      // Puts the group back unread, so the caller finds the stuffer where the text stopped being
      // Base64.
      stuffer->read_cursor -= 4;
      QTL_BAIL(QTL_ERR_INVALID_BASE64);
    }
    QTL_ENSURE(v0 != 64 && v1 != 64 && v1 != 255 && v2 != 255 && v3 != 255, QTL_ERR_INVALID_BASE64);
    uint32_t bytes = 3;
    if (c[2] == '=') {
      // One byte uses 8 of the 12 bits in two characters, and the 4 spare ones must be zero: QQ==
      // gives 16 and 16, hence the byte 65, while QR== leaves a 1 and is refused.
      QTL_ENSURE(c[3] == '=' && (v1 & 0x0F) == 0, QTL_ERR_INVALID_BASE64);
      bytes = 1;
    } else if (c[3] == '=') {
      QTL_ENSURE((v2 & 0x03) == 0, QTL_ERR_INVALID_BASE64);
      bytes = 2;
    }
    uint8_t b[3];
    b[0] = static_cast<uint8_t>((v0 << 2) | ((v1 >> 4) & 0x03));
    b[1] = static_cast<uint8_t>((v1 << 4) | ((v2 >> 2) & 0x0F));
    b[2] = static_cast<uint8_t>((v2 << 6) | (v3 & 0x3F));
    QTL_TRY(qtl_stuffer_write_bytes(out, b, bytes));
    if (bytes < 3) break;
  }
  return 0;
}

int qtl_stuffer_write_base64(qtl_stuffer* stuffer, qtl_stuffer* in) {
  QTL_CHECK_STUFFER(stuffer);
  QTL_CHECK_STUFFER(in);
  uint8_t b[3];
  uint8_t o[4];
  while (qtl_stuffer_data_available(in) > 2) {
    QTL_TRY(qtl_stuffer_read_bytes(in, b, 3));
    o[0] = b64[b[0] >> 2];
    o[1] = b64[((b[0] << 4) & 0x3F) | (b[1] >> 4)];
    o[2] = b64[((b[1] << 2) & 0x3F) | (b[2] >> 6)];
    o[3] = b64[b[2] & 0x3F];
    QTL_TRY(qtl_stuffer_write_bytes(stuffer, o, 4));
  }
  uint32_t left = qtl_stuffer_data_available(in);
  if (left == 0) return 0;
  QTL_TRY(qtl_stuffer_read_bytes(in, b, left));
  o[0] = b64[b[0] >> 2];
  if (left == 1) {
    // The low two bits move to the top of the second digit: the byte 65 gives digits 16 and 16,
    // written QQ==.
    o[1] = b64[(b[0] << 4) & 0x3F];
    o[2] = '=';
  } else {
    o[1] = b64[((b[0] << 4) & 0x3F) | (b[1] >> 4)];
    o[2] = b64[(b[1] << 2) & 0x3F];
  }
  o[3] = '=';
  return qtl_stuffer_write_bytes(stuffer, o, 4);
}
