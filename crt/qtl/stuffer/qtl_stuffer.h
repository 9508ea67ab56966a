// The TLS library's byte stream: a blob with read and write positions and a
// high-water mark; integers in network order.
#pragma once

#include <sys/uio.h>

#include <cstdint>

#include "utils/qtl_blob.h"

// Keeps bytes in one blob and tracks them with two offsets: writers append at write_cursor,
// readers consume from read_cursor, and what lies between is the unread data. The text, Base64 and
// PEM functions build on these cursors, taking bytes from one stuffer and appending their result
// to another. An int result of 0 means success, so it has to be tested before the output is used.
#define QTL_WIPE_PATTERN 0x77
#define QTL_MIN_STUFFER_GROWTH_IN_BYTES 1024

// The cursors are offsets from blob.data and must keep read_cursor <= write_cursor <= blob.size,
// because the two helpers below subtract them as unsigned numbers and would otherwise wrap to a
// huge count. With a blob of 10 bytes, write_cursor 6 and read_cursor 2, four bytes can be read
// and four more fit.
struct qtl_stuffer {
  qtl_blob blob;
  uint32_t read_cursor;
  uint32_t write_cursor;
  uint32_t high_water_mark;
  unsigned alloced : 1;
  unsigned growable : 1;
  unsigned tainted : 1;
};

// Remembers a place by stuffer pointer and offset, not by an address into the bytes, so it does
// not depend on where the blob's memory lies, but the stuffer itself has to outlive it.
struct qtl_stuffer_reservation {
  qtl_stuffer* stuffer;
  uint32_t write_cursor;
  uint8_t length;
};

inline uint32_t qtl_stuffer_data_available(const qtl_stuffer* s) { return s->write_cursor - s->read_cursor; }
// Counts the room in the blob as it is now and ignores the growable bit. The PEM reader takes 0 as
// its cue to decode its full 64-character buffer and start it again.
inline uint32_t qtl_stuffer_space_remaining(const qtl_stuffer* s) { return s->blob.size - s->write_cursor; }

qtl_result qtl_stuffer_validate(const qtl_stuffer* stuffer);
qtl_result qtl_stuffer_reservation_validate(const qtl_stuffer_reservation* reservation);

int qtl_stuffer_init(qtl_stuffer* stuffer, qtl_blob* in);
int qtl_stuffer_alloc(qtl_stuffer* stuffer, uint32_t size);
int qtl_stuffer_growable_alloc(qtl_stuffer* stuffer, uint32_t size);
int qtl_stuffer_free(qtl_stuffer* stuffer);
int qtl_stuffer_resize(qtl_stuffer* stuffer, uint32_t size);
int qtl_stuffer_resize_if_empty(qtl_stuffer* stuffer, uint32_t size);

int qtl_stuffer_rewrite(qtl_stuffer* stuffer);
int qtl_stuffer_reread(qtl_stuffer* stuffer);
int qtl_stuffer_rewind_read(qtl_stuffer* stuffer, uint32_t size);
bool qtl_stuffer_is_consumed(const qtl_stuffer* stuffer);
int qtl_stuffer_wipe(qtl_stuffer* stuffer);
int qtl_stuffer_wipe_n(qtl_stuffer* stuffer, uint32_t n);
int qtl_stuffer_skip_read(qtl_stuffer* stuffer, uint32_t n);
int qtl_stuffer_reserve_space(qtl_stuffer* stuffer, uint32_t n);
int qtl_stuffer_skip_write(qtl_stuffer* stuffer, uint32_t n);

void* qtl_stuffer_raw_read(qtl_stuffer* stuffer, uint32_t data_len);
void* qtl_stuffer_raw_write(qtl_stuffer* stuffer, uint32_t data_len);

int qtl_stuffer_read(qtl_stuffer* stuffer, qtl_blob* out);
int qtl_stuffer_read_bytes(qtl_stuffer* stuffer, uint8_t* out, uint32_t n);
int qtl_stuffer_erase_and_read(qtl_stuffer* stuffer, qtl_blob* out);
int qtl_stuffer_erase_and_read_bytes(qtl_stuffer* stuffer, uint8_t* out, uint32_t n);
int qtl_stuffer_write(qtl_stuffer* stuffer, const qtl_blob* in);
int qtl_stuffer_write_bytes(qtl_stuffer* stuffer, const uint8_t* data, uint32_t n);
int qtl_stuffer_writev_bytes(qtl_stuffer* stuffer, const struct iovec* iov, size_t iov_count,
                             uint32_t offs, uint32_t size);
int qtl_stuffer_copy(qtl_stuffer* from, qtl_stuffer* to, uint32_t len);
int qtl_stuffer_extract_blob(qtl_stuffer* stuffer, qtl_blob* out);

int qtl_stuffer_read_uint8(qtl_stuffer* stuffer, uint8_t* u);
int qtl_stuffer_read_uint16(qtl_stuffer* stuffer, uint16_t* u);
int qtl_stuffer_read_uint24(qtl_stuffer* stuffer, uint32_t* u);
int qtl_stuffer_read_uint32(qtl_stuffer* stuffer, uint32_t* u);
int qtl_stuffer_read_uint64(qtl_stuffer* stuffer, uint64_t* u);
int qtl_stuffer_write_uint8(qtl_stuffer* stuffer, uint8_t u);
int qtl_stuffer_write_uint16(qtl_stuffer* stuffer, uint16_t u);
int qtl_stuffer_write_uint24(qtl_stuffer* stuffer, uint32_t u);
int qtl_stuffer_write_uint32(qtl_stuffer* stuffer, uint32_t u);
int qtl_stuffer_write_uint64(qtl_stuffer* stuffer, uint64_t u);
int qtl_stuffer_write_network_order(qtl_stuffer* stuffer, uint64_t input, uint8_t length);

int qtl_stuffer_reserve(qtl_stuffer* stuffer, qtl_stuffer_reservation* reservation, uint8_t length);
int qtl_stuffer_reserve_uint8(qtl_stuffer* stuffer, qtl_stuffer_reservation* reservation);
int qtl_stuffer_reserve_uint16(qtl_stuffer* stuffer, qtl_stuffer_reservation* reservation);
int qtl_stuffer_reserve_uint24(qtl_stuffer* stuffer, qtl_stuffer_reservation* reservation);
int qtl_stuffer_write_reservation(qtl_stuffer_reservation* reservation, uint32_t u);
int qtl_stuffer_write_vector_size(qtl_stuffer_reservation* reservation);

// Text, Base64 and PEM.
int qtl_stuffer_peek_char(qtl_stuffer* stuffer, uint8_t* c);
int qtl_stuffer_read_expected_str(qtl_stuffer* stuffer, const char* expected);
// Returns 0 on a match, so a plain truth test reads backwards; the read position is the same
// afterwards whether or not the text was there.
int qtl_stuffer_peek_check_for_str(qtl_stuffer* stuffer, const char* expected);
int qtl_stuffer_skip_whitespace(qtl_stuffer* stuffer, uint32_t* skipped);
int qtl_stuffer_skip_to_char(qtl_stuffer* stuffer, char target);
int qtl_stuffer_skip_expected_char(qtl_stuffer* stuffer, char expected, uint32_t min, uint32_t max,
                                   uint32_t* skipped);
int qtl_stuffer_skip_read_until(qtl_stuffer* stuffer, const char* target);
int qtl_stuffer_read_token(qtl_stuffer* stuffer, qtl_stuffer* token, char delim);
int qtl_stuffer_read_line(qtl_stuffer* stuffer, qtl_stuffer* token);
int qtl_stuffer_alloc_ro_from_string(qtl_stuffer* stuffer, const char* str);
int qtl_stuffer_init_ro_from_string(qtl_stuffer* stuffer, uint8_t* data, uint32_t length);

bool qtl_is_base64_char(unsigned char c);
int qtl_stuffer_read_base64(qtl_stuffer* stuffer, qtl_stuffer* out);
int qtl_stuffer_write_base64(qtl_stuffer* stuffer, qtl_stuffer* in);

// Takes a whole line such as -----BEGIN CERTIFICATE----- and the whitespace after it, skipping
// text before the first dash. A dash must follow the keyword at once, so CERTIFICATE does not
// accept a CERTIFICATE REQUEST line.
int qtl_stuffer_pem_read_encapsulation_line(qtl_stuffer* pem, const char* encap_marker, const char* keyword);
int qtl_stuffer_data_from_pem(qtl_stuffer* pem, qtl_stuffer* asn1, const char* keyword);
int qtl_stuffer_certificate_from_pem(qtl_stuffer* pem, qtl_stuffer* asn1);
// Tries RSA PRIVATE KEY, then EC PRIVATE KEY after an optional EC PARAMETERS block, then PRIVATE
// KEY. Since asn1 is wiped between attempts, it must not hold earlier data the caller still needs.
int qtl_stuffer_private_key_from_pem(qtl_stuffer* pem, qtl_stuffer* asn1);
int qtl_stuffer_dhparams_from_pem(qtl_stuffer* pem, qtl_stuffer* asn1);
