/*
 * Builds, queries, sends and frees a certificate chain together with its private key. PEM text is
 * decoded into a linked list of DER certificates and a key, after which
 * qtl_cert_chain_and_key_load parses the leaf, checks it against the key and collects its host
 * names and curve. The chain must therefore be set before the load, and the private key too if the
 * match is to be checked. The qtl_cert_chain_and_key object owns its chain, key, names, OCSP and
 * SCT data until qtl_cert_chain_and_key_free, and the getters for keys, certificates and DER hand
 * out pointers into it.
 */
#include "tls/qtl_certificate.h"

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <climits>
#include <cstring>

#include "tls/qtl_cipher_suites.h"
#include "tls/qtl_connection.h"
#include "tls/qtl_handshake_calls.h"
#include "utils/qtl_safety.h"

namespace {

const uint32_t kDerStart = 2048;

// Appends a lower-cased copy of the bytes to an array of blobs.
int AppendName(qtl_array* names, const uint8_t* data, uint32_t len, qtl_error err) {
  void* slot = nullptr;
  if (qtl_failed(qtl_array_pushback(names, &slot)) || slot == nullptr) QTL_BAIL(err);
  qtl_blob* name = static_cast<qtl_blob*>(slot);
  *name = qtl_blob{};
  // The slot already counts as an array element, so it was made an empty blob first: if this
  // allocation fails, FreeNames still finds something it can release.
  QTL_TRY(qtl_alloc(name, len));
  memcpy(name->data, data, len);
  return qtl_blob_char_to_lower(name);
}

// Each element owns its own buffer, so the blobs are released before the array that holds them. A
// null array counts as already freed.
int FreeNames(qtl_array* names) {
  if (names == nullptr) return 0;
  for (uint32_t i = 0; i < names->len; ++i) {
    void* e = nullptr;
    if (qtl_failed(qtl_array_get(names, i, &e))) return -1;
    QTL_TRY(qtl_free(static_cast<qtl_blob*>(e)));
  }
  return qtl_failed(qtl_array_free(names)) ? -1 : 0;
}

// Returns null for empty, oversized or undecodable input; otherwise the caller owns the X509 and
// must free it. Where long has 32 bits the size limit is 2147483647; where it has 64 bits the cast
// yields 4294967295, which no uint32_t exceeds.
X509* DecodeX509(const qtl_blob* der) {
  if (der->data == nullptr || der->size == 0 || der->size > static_cast<uint32_t>(LONG_MAX)) return nullptr;
  // d2i_X509 advances the pointer it is given, so it gets a local copy and the blob keeps its
  // start address.
  const unsigned char* p = der->data;
  return d2i_X509(nullptr, &p, static_cast<long>(der->size));
}

// Collects the DNS entries of the subject alternative name extension and ignores other kinds, such
// as IP addresses. The loop ends at the first failed append instead of returning, so that names is
// freed on that path too.
int qtl_cert_chain_and_key_load_sans(qtl_cert_chain_and_key* ck, X509* leaf) {
  GENERAL_NAMES* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(leaf, NID_subject_alt_name, nullptr, nullptr));
  if (names == nullptr) return 0;
  int rc = 0;
  const int count = sk_GENERAL_NAME_num(names);
  for (int i = 0; i < count && rc == 0; ++i) {
    GENERAL_NAME* gn = sk_GENERAL_NAME_value(names, i);
    if (gn == nullptr || gn->type != GEN_DNS) continue;
    const int len = ASN1_STRING_length(gn->d.dNSName);
    // An empty DNS name names no host; the configuration skips it anyway.
    if (len <= 0) continue;
    rc = AppendName(ck->san_names, ASN1_STRING_get0_data(gn->d.dNSName), static_cast<uint32_t>(len),
                    QTL_ERR_NULL_SANS);
  }
  GENERAL_NAMES_free(names);
  return rc;
}

int qtl_cert_chain_and_key_load_cns(qtl_cert_chain_and_key* ck, X509* leaf) {
  X509_NAME* subject = X509_get_subject_name(leaf);
  if (subject == nullptr) return 0;
  // The search resumes after the index passed in, so -1 starts at the first entry and each hit
  // leads on to the next. A subject may hold several common names.
  int idx = -1;
  while ((idx = X509_NAME_get_index_by_NID(subject, NID_commonName, idx)) >= 0) {
    X509_NAME_ENTRY* entry = X509_NAME_get_entry(subject, idx);
    ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
    unsigned char* utf8 = nullptr;
    const int len = ASN1_STRING_to_UTF8(&utf8, value);
    // A value that cannot be converted to UTF-8 is skipped rather than failing the load; no buffer
    // was allocated for it.
    if (len < 0) continue;
    int rc = 0;
    if (len > 0) rc = AppendName(ck->cn_names, utf8, static_cast<uint32_t>(len), QTL_ERR_NULL_CN_NAME);
    // The converted buffer belongs to this function, so it is released before a failed append can
    // return.
    OPENSSL_free(utf8);
    QTL_TRY(rc);
  }
  return 0;
}

// The pointer is passed by value, so the caller's copy is not cleared. Callers must read next
// beforehand and must not use the certificate afterwards.
int FreeCert(qtl_cert* cert) {
  QTL_TRY(qtl_pkey_free(&cert->public_key));
  QTL_TRY(qtl_free(&cert->raw));
  return QTL_FREE_OBJECT(&cert, qtl_cert);
}

int LoadChainFromStuffer(qtl_cert_chain_and_key* ck, qtl_stuffer* pem) {
  QTL_ENSURE_REF(ck);
  QTL_ENSURE_REF(ck->cert_chain);
  return qtl_create_cert_chain_from_stuffer(ck->cert_chain, pem);
}

// Runs fn over a temporary stuffer on the caller's bytes. The result is kept until the stuffer is
// freed, so success and failure share one cleanup; fn must not hold on to the stuffer.
int WithStringStuffer(uint8_t* data, uint32_t len, int (*fn)(qtl_cert_chain_and_key*, qtl_stuffer*),
                      qtl_cert_chain_and_key* ck) {
  QTL_ENSURE_REF(data);
  qtl_stuffer in{};
  QTL_TRY(qtl_stuffer_init_ro_from_string(&in, data, len));
  const int rc = fn(ck, &in);
  qtl_stuffer_free(&in);
  return rc;
}

int SetKeyFromStuffer(qtl_cert_chain_and_key* ck, qtl_stuffer* pem) {
  qtl_stuffer der{};
  // The remaining PEM length is an ample starting size, as base64 turns four characters into three
  // bytes: 1200 characters decode to 900.
  QTL_TRY(qtl_stuffer_growable_alloc(&der, qtl_stuffer_data_available(pem)));
  const int rc = qtl_cert_chain_and_key_set_private_key_from_stuffer(ck, pem, &der);
  qtl_stuffer_free(&der);
  return rc;
}

}  // namespace

qtl_cert_chain_and_key* qtl_cert_chain_and_key_new() {
  qtl_blob mem{};
  QTL_TRY_PTR(qtl_alloc(&mem, sizeof(qtl_cert_chain_and_key)));
  // Zeroed memory makes every pointer null, which lets the failure path below hand a half-built
  // object to qtl_cert_chain_and_key_free.
  memset(mem.data, 0, mem.size);
  qtl_cert_chain_and_key* ck = reinterpret_cast<qtl_cert_chain_and_key*>(mem.data);
  qtl_blob chain{}, key{};
  bool ok = qtl_alloc(&chain, sizeof(qtl_cert_chain)) == 0;
  if (ok) {
    memset(chain.data, 0, chain.size);
    ck->cert_chain = reinterpret_cast<qtl_cert_chain*>(chain.data);
    ok = qtl_alloc(&key, sizeof(qtl_pkey)) == 0;
  }
  if (ok) {
    ck->private_key = reinterpret_cast<qtl_pkey*>(key.data);
    ok = qtl_pkey_zero_init(ck->private_key) == 0;
  }
  if (ok) ok = (ck->san_names = qtl_array_new(sizeof(qtl_blob))) != nullptr;
  if (ok) ok = (ck->cn_names = qtl_array_new(sizeof(qtl_blob))) != nullptr;
  if (!ok) {
    qtl_cert_chain_and_key_free(ck);
    return nullptr;
  }
  return ck;
}

// Appends each PEM certificate to the list in input order, so the first one read into an empty
// chain becomes the leaf. A repeated call extends the existing chain rather than replacing it.
int qtl_create_cert_chain_from_stuffer(qtl_cert_chain* cert_chain_out, qtl_stuffer* chain_in_stuffer) {
  QTL_ENSURE_REF(cert_chain_out);
  QTL_ENSURE_REF(chain_in_stuffer);
  qtl_stuffer der{};
  QTL_TRY(qtl_stuffer_growable_alloc(&der, kDerStart));
  // Pointing at the link itself, not at a node, lets the empty list and the append case share the
  // same code below.
  qtl_cert** tail = &cert_chain_out->head;
  while (*tail != nullptr) tail = &(*tail)->next;
  uint32_t chain_size = cert_chain_out->chain_size;
  uint32_t count = 0;
  int rc = 0;
  for (;;) {
    if (qtl_stuffer_data_available(chain_in_stuffer) == 0) break;
    const uint32_t before = chain_in_stuffer->read_cursor;
    if (qtl_stuffer_certificate_from_pem(chain_in_stuffer, &der) != 0) {
      // Text that is no certificate ends the loop without an error of its own. The cursor goes
      // back so that the check for trailing text sees it.
      chain_in_stuffer->read_cursor = before;
      break;
    }
    const uint32_t len = qtl_stuffer_data_available(&der);
    qtl_blob mem{};
    if ((rc = qtl_alloc(&mem, sizeof(qtl_cert))) != 0) break;
    memset(mem.data, 0, mem.size);
    qtl_cert* cert = reinterpret_cast<qtl_cert*>(mem.data);
    qtl_pkey_zero_init(&cert->public_key);
    cert->pkey_type = QTL_PKEY_TYPE_UNKNOWN;
    if ((rc = qtl_alloc(&cert->raw, len)) != 0 || (rc = qtl_stuffer_read(&der, &cert->raw)) != 0) {
      // The certificate is not linked into the list yet, so nothing else would free it.
      FreeCert(cert);
      break;
    }
    *tail = cert;
    tail = &cert->next;
    // Each certificate is sent behind a 3-byte length. Certificates of 1000 and 800 bytes add 1003
    // + 803 = 1806.
    chain_size += len + 3;
    ++count;
    // The buffer is reused for the next certificate, and len counts everything readable in it, so
    // nothing may carry over.
    qtl_stuffer_wipe(&der);
  }
  qtl_stuffer_free(&der);
  QTL_TRY(rc);
  cert_chain_out->chain_size = chain_size;
  // This error is for a chain that is still empty. If earlier calls already added certificates,
  // unreadable input is reported as invalid PEM below instead.
  if (count == 0 && cert_chain_out->head == nullptr) QTL_BAIL(QTL_ERR_NO_CERTIFICATE_IN_PEM);
  // Only whitespace may follow the last certificate: PEM files end in a line
  // break, which is no further text.
  uint32_t skipped = 0;
  qtl_stuffer_skip_whitespace(chain_in_stuffer, &skipped);
  QTL_ENSURE(qtl_stuffer_data_available(chain_in_stuffer) == 0, QTL_ERR_INVALID_PEM);
  return 0;
}

int qtl_cert_chain_and_key_set_cert_chain_from_stuffer(qtl_cert_chain_and_key* ck, qtl_stuffer* in) {
  return LoadChainFromStuffer(ck, in);
}

int qtl_cert_chain_and_key_set_cert_chain_bytes(qtl_cert_chain_and_key* ck, uint8_t* pem, uint32_t len) {
  QTL_ENSURE_REF(ck);
  return WithStringStuffer(pem, len, LoadChainFromStuffer, ck);
}

// The text must be NUL-terminated; strlen leaves the terminator out of the parsed bytes.
int qtl_cert_chain_and_key_set_cert_chain(qtl_cert_chain_and_key* ck, const char* pem) {
  QTL_ENSURE_REF(pem);
  return qtl_cert_chain_and_key_set_cert_chain_bytes(ck, reinterpret_cast<uint8_t*>(const_cast<char*>(pem)),
                                                     static_cast<uint32_t>(strlen(pem)));
}

int qtl_cert_chain_and_key_set_private_key_from_stuffer(qtl_cert_chain_and_key* ck, qtl_stuffer* key_in,
                                                        qtl_stuffer* key_out) {
  QTL_ENSURE_REF(ck);
  QTL_ENSURE_REF(ck->private_key);
  QTL_ENSURE_REF(key_in);
  QTL_ENSURE_REF(key_out);
  QTL_TRY(qtl_pkey_zero_init(ck->private_key));
  QTL_TRY(qtl_stuffer_private_key_from_pem(key_in, key_out));
  // This blob is only a view of the decoded bytes in key_out, so key_out must stay unchanged until
  // the key has been parsed.
  qtl_blob der{};
  QTL_TRY(qtl_blob_init(&der, key_out->blob.data + key_out->read_cursor, qtl_stuffer_data_available(key_out)));
  return qtl_asn1der_to_private_key(ck->private_key, &der);
}

int qtl_cert_chain_and_key_set_private_key_bytes(qtl_cert_chain_and_key* ck, uint8_t* pem, uint32_t len) {
  QTL_ENSURE_REF(ck);
  return WithStringStuffer(pem, len, SetKeyFromStuffer, ck);
}

int qtl_cert_chain_and_key_set_private_key(qtl_cert_chain_and_key* ck, const char* pem) {
  QTL_ENSURE_REF(pem);
  return qtl_cert_chain_and_key_set_private_key_bytes(ck, reinterpret_cast<uint8_t*>(const_cast<char*>(pem)),
                                                      static_cast<uint32_t>(strlen(pem)));
}

// Derives everything known about the leaf from its DER: public key, key type, host names and, for
// ECDSA, the curve. Only the head of the chain is examined; the other certificates keep the type
// UNKNOWN they were created with.
int qtl_cert_chain_and_key_load(qtl_cert_chain_and_key* ck) {
  QTL_ENSURE_REF(ck);
  QTL_ENSURE_REF(ck->cert_chain);
  qtl_cert* leaf = ck->cert_chain->head;
  QTL_ENSURE_REF(leaf);
  QTL_ENSURE_REF(ck->private_key);

  // The key is parsed into a local first, so a parse failure or an unsupported type leaves the
  // leaf's current key in place.
  qtl_pkey public_key{};
  qtl_pkey_zero_init(&public_key);
  qtl_pkey_type type = QTL_PKEY_TYPE_UNKNOWN;
  if (qtl_asn1der_to_public_key_and_type(&public_key, &type, &leaf->raw) != 0) {
    qtl_pkey_free(&public_key);
    return -1;
  }
  if (type <= QTL_PKEY_TYPE_UNKNOWN || type >= QTL_PKEY_TYPE_SENTINEL) {
    qtl_pkey_free(&public_key);
    QTL_BAIL(QTL_ERR_CERT_TYPE_UNSUPPORTED);
  }
  qtl_pkey_free(&leaf->public_key);
  // The struct copy hands the key over to the leaf, so the local must not be freed after this
  // point.
  leaf->public_key = public_key;
  leaf->pkey_type = type;

  // A chain loaded from public PEM has no private key to compare, so the match is skipped for it.
  if (ck->private_key->pkey != nullptr) {
    QTL_ENSURE(qtl_pkey_match(&leaf->public_key, ck->private_key) == 0, QTL_ERR_KEY_MISMATCH);
  }

  X509* cert = DecodeX509(&leaf->raw);
  QTL_ENSURE(cert != nullptr, QTL_ERR_INVALID_PEM);
  int rc = qtl_cert_chain_and_key_load_sans(ck, cert);
  if (rc == 0) rc = qtl_cert_chain_and_key_load_cns(ck, cert);
  X509_free(cert);
  QTL_TRY(rc);

  if (type == QTL_PKEY_TYPE_ECDSA) {
    char group[80] = {0};
    size_t group_len = 0;
    const int nid = EVP_PKEY_get_group_name(leaf->public_key.pkey, group, sizeof(group), &group_len) == 1
                        ? OBJ_sn2nid(group)
                        : 0;
    // The identifier must be non-zero and fit the 16-bit field. For a P-256 key the group name
    // prime256v1 gives 415; an unknown name gives 0 and is refused.
    // qtl_is_sig_scheme_valid_for_auth later compares this value with the scheme's curve.
    QTL_ENSURE(nid >= 1 && nid <= 65534, QTL_ERR_CERT_TYPE_UNSUPPORTED);
    leaf->ec_curve_nid = static_cast<uint16_t>(nid);
  }
  return 0;
}

int qtl_cert_chain_and_key_load_pem_bytes(qtl_cert_chain_and_key* ck, uint8_t* chain_pem, uint32_t chain_len,
                                          uint8_t* key_pem, uint32_t key_len) {
  QTL_ENSURE_REF(ck);
  QTL_TRY(qtl_cert_chain_and_key_set_cert_chain_bytes(ck, chain_pem, chain_len));
  QTL_TRY(qtl_cert_chain_and_key_set_private_key_bytes(ck, key_pem, key_len));
  return qtl_cert_chain_and_key_load(ck);
}

int qtl_cert_chain_and_key_load_pem(qtl_cert_chain_and_key* ck, const char* chain_pem, const char* key_pem) {
  QTL_ENSURE_REF(ck);
  QTL_ENSURE_REF(chain_pem);
  QTL_ENSURE_REF(key_pem);
  QTL_TRY(qtl_cert_chain_and_key_set_cert_chain(ck, chain_pem));
  QTL_TRY(qtl_cert_chain_and_key_set_private_key(ck, key_pem));
  return qtl_cert_chain_and_key_load(ck);
}

// Leaves the private key unset, so the load runs without a key match. This suits a chain whose key
// is held elsewhere.
int qtl_cert_chain_and_key_load_public_pem_bytes(qtl_cert_chain_and_key* ck, uint8_t* chain_pem, uint32_t len) {
  QTL_TRY(qtl_cert_chain_and_key_set_cert_chain_bytes(ck, chain_pem, len));
  return qtl_cert_chain_and_key_load(ck);
}

namespace {
// The old value is released before the copy, so data must not point into target, and a failed
// allocation leaves no old value to fall back on. Null data or a zero length simply clears the
// blob.
int ReplaceBlob(qtl_blob* target, const uint8_t* data, uint32_t length) {
  QTL_TRY(qtl_free(target));
  if (data == nullptr || length == 0) return 0;
  QTL_TRY(qtl_alloc(target, length));
  memcpy(target->data, data, length);
  return 0;
}
}  // namespace

int qtl_cert_chain_and_key_set_ocsp_data(qtl_cert_chain_and_key* ck, const uint8_t* data, uint32_t length) {
  QTL_ENSURE_REF(ck);
  return ReplaceBlob(&ck->ocsp_status, data, length);
}

int qtl_cert_chain_and_key_set_sct_list(qtl_cert_chain_and_key* ck, const uint8_t* data, uint32_t length) {
  QTL_ENSURE_REF(ck);
  return ReplaceBlob(&ck->sct_list, data, length);
}

int qtl_cert_chain_free(qtl_cert_chain* cert_chain) {
  if (cert_chain == nullptr) return 0;
  while (cert_chain->head != nullptr) {
    // The link is read before its node is freed. Advancing head each time keeps the list valid if
    // a later free fails.
    qtl_cert* next = cert_chain->head->next;
    QTL_TRY(FreeCert(cert_chain->head));
    cert_chain->head = next;
  }
  cert_chain->chain_size = 0;
  return 0;
}

// Accepts null and partly built objects. It stops at the first step that fails, and ck itself goes
// last because the other steps reach their data through it.
int qtl_cert_chain_and_key_free(qtl_cert_chain_and_key* ck) {
  if (ck == nullptr) return 0;
  if (ck->cert_chain != nullptr) {
    QTL_TRY(qtl_cert_chain_free(ck->cert_chain));
    QTL_TRY(QTL_FREE_OBJECT(&ck->cert_chain, qtl_cert_chain));
  }
  if (ck->private_key != nullptr) {
    QTL_TRY(qtl_pkey_free(ck->private_key));
    QTL_TRY(QTL_FREE_OBJECT(&ck->private_key, qtl_pkey));
  }
  QTL_TRY(qtl_free(&ck->ocsp_status));
  QTL_TRY(qtl_free(&ck->sct_list));
  QTL_TRY(FreeNames(ck->san_names));
  // FreeNames gets the pointer by value, so it is cleared here. If a later step fails and the
  // object is freed again, the array is not released twice.
  ck->san_names = nullptr;
  QTL_TRY(FreeNames(ck->cn_names));
  ck->cn_names = nullptr;
  return QTL_FREE_OBJECT(&ck, qtl_cert_chain_and_key);
}

int qtl_cert_set_cert_type(qtl_cert* cert, qtl_pkey_type pkey_type) {
  QTL_ENSURE_REF(cert);
  cert->pkey_type = pkey_type;
  return qtl_pkey_setup_for_type(&cert->public_key, pkey_type);
}

// Returns 1 for a match and 0 for none. Wildcards are not expanded: a stored *.example.com equals
// only that same text.
int qtl_cert_chain_and_key_matches_dns_name(const qtl_cert_chain_and_key* ck, const qtl_blob* dns_name) {
  QTL_ENSURE_REF(ck);
  QTL_ENSURE_REF(dns_name);
  qtl_array* names = ck->san_names;
  // Common names count only when no DNS name was collected. With a DNS name a.example and a common
  // name b.example, a lookup of b.example returns 0.
  if (names == nullptr || names->len == 0) names = ck->cn_names;
  if (names == nullptr) return 0;
  for (uint32_t i = 0; i < names->len; ++i) {
    void* e = nullptr;
    QTL_TRY(qtl_array_get(names, i, &e));
    const qtl_blob* name = static_cast<const qtl_blob*>(e);
    QTL_ENSURE_REF(name);
    // Blobs carry no terminator, so the lengths must agree before the comparison, which is then
    // bounded by that length. Two empty names match without their data pointers being read.
    if (name->size != dns_name->size) continue;
    if (name->size == 0 || strncasecmp(reinterpret_cast<const char*>(name->data),
                                       reinterpret_cast<const char*>(dns_name->data), name->size) == 0)
      return 1;
  }
  return 0;
}

// Writes a 3-byte total, then each certificate behind its own 3-byte length, leaf first. The total
// is reserved and filled in at the end, because the TLS 1.3 extension blocks have no length known
// in advance.
int qtl_send_cert_chain(qtl_connection* conn, qtl_stuffer* out, qtl_cert_chain_and_key* ck) {
  QTL_ENSURE_REF(conn);
  QTL_ENSURE_REF(out);
  QTL_ENSURE_REF(ck);
  QTL_ENSURE_REF(ck->cert_chain);
  qtl_stuffer_reservation list_size{};
  QTL_TRY(qtl_stuffer_reserve_uint24(out, &list_size));
  const bool tls13 = conn->actual_protocol_version >= QTL_TLS13;
  for (qtl_cert* cert = ck->cert_chain->head; cert != nullptr; cert = cert->next) {
    QTL_TRY(qtl_stuffer_write_uint24(out, cert->raw.size));
    QTL_TRY(qtl_stuffer_write_bytes(out, cert->raw.data, cert->raw.size));
    // From TLS 1.3 on, each entry must end in an extension block, even an empty one. Only the leaf
    // gets the certificate extensions.
    if (tls13) {
      QTL_TRY(qtl_extension_list_send(
          cert == ck->cert_chain->head ? QTL_EXTENSION_LIST_CERTIFICATE : QTL_EXTENSION_LIST_EMPTY, conn, out));
    }
  }
  return qtl_stuffer_write_vector_size(&list_size);
}

int qtl_send_empty_cert_chain(qtl_stuffer* out) {
  QTL_ENSURE_REF(out);
  // A total length of zero is a complete list, so three zero bytes are all that is written.
  return qtl_stuffer_write_uint24(out, 0);
}

int qtl_cert_chain_and_key_set_ctx(qtl_cert_chain_and_key* ck, void* ctx) {
  QTL_ENSURE_REF(ck);
  ck->context = ctx;
  return 0;
}

void* qtl_cert_chain_and_key_get_ctx(qtl_cert_chain_and_key* ck) { return ck == nullptr ? nullptr : ck->context; }

// Reports the leaf's type, which stays UNKNOWN until qtl_cert_chain_and_key_load has run.
qtl_pkey_type qtl_cert_chain_and_key_get_pkey_type(qtl_cert_chain_and_key* ck) {
  if (ck == nullptr || ck->cert_chain == nullptr || ck->cert_chain->head == nullptr) return QTL_PKEY_TYPE_UNKNOWN;
  return ck->cert_chain->head->pkey_type;
}

// The key remains owned by ck. For an object from qtl_cert_chain_and_key_new the pointer is set
// even before a key is loaded, so a non-null result does not prove that one is present.
qtl_pkey* qtl_cert_chain_and_key_get_private_key(qtl_cert_chain_and_key* ck) {
  QTL_ENSURE_REF_PTR(ck);
  return ck->private_key;
}

int qtl_cert_chain_get_length(const qtl_cert_chain_and_key* ck, uint32_t* cert_length) {
  QTL_ENSURE_REF(ck);
  QTL_ENSURE_REF(ck->cert_chain);
  QTL_ENSURE_REF(cert_length);
  uint32_t n = 0;
  for (qtl_cert* c = ck->cert_chain->head; c != nullptr; c = c->next) ++n;
  *cert_length = n;
  return 0;
}

int qtl_cert_chain_get_cert(const qtl_cert_chain_and_key* ck, qtl_cert** out_cert, uint32_t cert_idx) {
  QTL_ENSURE_REF(ck);
  QTL_ENSURE_REF(ck->cert_chain);
  QTL_ENSURE_REF(out_cert);
  qtl_cert* c = ck->cert_chain->head;
  // The index is zero-based and the walk stops at the end of the list: in a chain of three, index
  // 2 gives the last certificate and index 3 ends in the error below. The certificate returned is
  // still owned by the chain.
  for (uint32_t i = 0; i < cert_idx && c != nullptr; ++i) c = c->next;
  QTL_ENSURE(c != nullptr, QTL_ERR_NO_CERT_FOUND);
  *out_cert = c;
  return 0;
}

// Hands out a pointer to the certificate's own bytes, not a copy, so it is valid only as long as
// the certificate is.
int qtl_cert_get_der(const qtl_cert* cert, const uint8_t** out_cert_der, uint32_t* cert_length) {
  QTL_ENSURE_REF(cert);
  QTL_ENSURE_REF(out_cert_der);
  QTL_ENSURE_REF(cert_length);
  *out_cert_der = cert->raw.data;
  *cert_length = cert->raw.size;
  return 0;
}

namespace {
// Finds the extension; the value stays owned by the certificate.
int qtl_parse_x509_extension(qtl_cert* cert, const uint8_t* oid, uint8_t* out, uint32_t* len, bool* critical) {
  // With a null out only the length is reported; otherwise the value is copied into out, and len
  // holds the capacity on entry and the bytes written on return. A 12-byte value with a capacity
  // of 16 sets len to 12; with a capacity of 8 it fails and len stays 8.
  QTL_ENSURE_REF(cert);
  QTL_ENSURE_REF(oid);
  QTL_ENSURE_REF(len);
  X509* x509 = DecodeX509(&cert->raw);
  QTL_ENSURE(x509 != nullptr, QTL_ERR_DECODE_CERTIFICATE);
  int rc = -1;
  const int count = X509_get_ext_count(x509);
  ASN1_OBJECT* want = nullptr;
  // A certificate without any extensions gives a different error from one that merely lacks the
  // requested one.
  if (count <= 0) {
    QTL_RAISE(QTL_ERR_SAFETY);
  } else if ((want = OBJ_txt2obj(reinterpret_cast<const char*>(oid), 0)) == nullptr) {
    QTL_RAISE(QTL_ERR_NULL);
  } else {
    X509_EXTENSION* found = nullptr;
    // The search ends at the first extension with the requested identifier.
    for (int i = 0; i < count && found == nullptr; ++i) {
      X509_EXTENSION* ext = X509_get_ext(x509, i);
      if (ext != nullptr && OBJ_cmp(X509_EXTENSION_get_object(ext), want) == 0) found = ext;
    }
    if (found == nullptr) {
      QTL_RAISE(QTL_ERR_X509_EXTENSION_VALUE_NOT_FOUND);
    } else {
      const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(found);
      const uint32_t vlen = static_cast<uint32_t>(ASN1_STRING_length(value));
      if (out == nullptr) {
        *len = vlen;
        rc = 0;
      } else if (*len < vlen) {
        QTL_RAISE(QTL_ERR_INSUFFICIENT_MEM_SIZE);
      } else {
        memcpy(out, ASN1_STRING_get0_data(value), vlen);
        *len = vlen;
        if (critical != nullptr) *critical = X509_EXTENSION_get_critical(found) != 0;
        rc = 0;
      }
    }
  }
  // All outcomes after decoding meet here, so both objects are released once. The identifier is
  // still null if it was never parsed, which the free call accepts.
  ASN1_OBJECT_free(want);
  X509_free(x509);
  return rc;
}

// Decodes a DER UTF8String and returns its content without tag and length: the bytes 0C 02 68 69
// give "hi" with length 2. No terminator is added. A null out asks for the length alone, and
// out_len changes only on success.
int Utf8FromExtension(const uint8_t* data, uint32_t len, uint8_t* out, uint32_t* out_len) {
  QTL_ENSURE_REF(data);
  QTL_ENSURE_REF(out_len);
  QTL_ENSURE(len > 0, QTL_ERR_SAFETY);
  QTL_ENSURE(len <= static_cast<uint32_t>(LONG_MAX), QTL_ERR_SAFETY);
  const unsigned char* p = data;
  ASN1_UTF8STRING* s = d2i_ASN1_UTF8STRING(nullptr, &p, static_cast<long>(len));
  QTL_ENSURE(s != nullptr, QTL_ERR_INVALID_X509_EXTENSION_TYPE);
  const uint32_t slen = static_cast<uint32_t>(ASN1_STRING_length(s));
  int rc = 0;
  if (out != nullptr) {
    if (*out_len < slen) {
      QTL_RAISE(QTL_ERR_INSUFFICIENT_MEM_SIZE);
      rc = -1;
    } else {
      memcpy(out, ASN1_STRING_get0_data(s), slen);
    }
  }
  if (rc == 0) *out_len = slen;
  ASN1_UTF8STRING_free(s);
  return rc;
}
}  // namespace

int qtl_cert_get_x509_extension_value_length(qtl_cert* cert, const uint8_t* oid, uint32_t* ext_value_len) {
  return qtl_parse_x509_extension(cert, oid, nullptr, ext_value_len, nullptr);
}

int qtl_cert_get_x509_extension_value(qtl_cert* cert, const uint8_t* oid, uint8_t* ext_value,
                                      uint32_t* ext_value_len, bool* critical) {
  // A null buffer would turn the shared helper into a length query and leave critical unset, so it
  // is refused here.
  QTL_ENSURE_REF(ext_value);
  QTL_ENSURE_REF(critical);
  return qtl_parse_x509_extension(cert, oid, ext_value, ext_value_len, critical);
}

int qtl_cert_get_utf8_string_from_extension_data_length(const uint8_t* data, uint32_t len, uint32_t* utf8_len) {
  return Utf8FromExtension(data, len, nullptr, utf8_len);
}

int qtl_cert_get_utf8_string_from_extension_data(const uint8_t* data, uint32_t len, uint8_t* out_data,
                                                 uint32_t* out_len) {
  // Refused for the same reason: the helper would take null as a request for the length and report
  // success without writing any text.
  QTL_ENSURE_REF(out_data);
  return Utf8FromExtension(data, len, out_data, out_len);
}
