// The three signables (HTTP request, payload chunk, canonical request),
// signing results and applying a result to an HTTP request.
#include "zyl/auth/signing.h"

#include "zyl/common/allocator.h"
#include "zyl/common/error.h"
#include "zyl/common/string.h"
#include "zyl/common/uri.h"
#include "zyl/http/request_response.h"

// Names are matched by content with zyl_string_eq in the getters below, so a caller may pass any
// equal string and not just these objects.
ZYL_STATIC_STRING_FROM_LITERAL(s_headers_name, "headers");
ZYL_STATIC_STRING_FROM_LITERAL(s_params_name, "params");
ZYL_STATIC_STRING_FROM_LITERAL(s_method_name, "method");
ZYL_STATIC_STRING_FROM_LITERAL(s_uri_name, "uri");
ZYL_STATIC_STRING_FROM_LITERAL(s_signature_name, "signature");
ZYL_STATIC_STRING_FROM_LITERAL(s_previous_signature_name, "previous-signature");
ZYL_STATIC_STRING_FROM_LITERAL(s_canonical_request_name, "canonical-request");

// This name and the query parameter one do double duty: they select a list on a signable, and they
// key the lists of a signing result that zyl_apply_signing_result_to_http_request reads back.
const struct zyl_string* g_zyl_http_headers_property_list_name = s_headers_name;
const struct zyl_string* g_zyl_http_query_params_property_list_name = s_params_name;
const struct zyl_string* g_zyl_http_method_property_name = s_method_name;
const struct zyl_string* g_zyl_http_uri_property_name = s_uri_name;
// No getter in this file answers to this name; it is the key under which the finished signature is
// stored among a result's properties.
const struct zyl_string* g_zyl_signature_property_name = s_signature_name;
const struct zyl_string* g_zyl_previous_signature_property_name = s_previous_signature_name;
const struct zyl_string* g_zyl_canonical_request_property_name = s_canonical_request_name;

namespace {

// HTTP request.

struct HttpRequestImpl {
  // Borrowed: HttpDestroy does not release it, so the message has to outlive the signable.
  zyl_http_message* request;
  // Filled once at construction. The pairs hold cursors as the message handed them out, not copies
  // of the text, so headers added to the message later do not show up here.
  zyl_array_list headers;  // zyl_signable_property_list_pair
};

// Serves the URI and the method straight from the message, so the cursor is a view whose bytes
// this signable does not own. The output is emptied first, which leaves an empty cursor behind for
// an unknown name.
int HttpGetProperty(const zyl_signable* signable, const zyl_string* name, zyl_byte_cursor* out_value) {
  auto* impl = static_cast<HttpRequestImpl*>(signable->impl);
  *out_value = zyl_byte_cursor{0, nullptr};
  if (zyl_string_eq(name, g_zyl_http_uri_property_name)) {
    return zyl_http_message_get_request_path(impl->request, out_value);
  }
  if (zyl_string_eq(name, g_zyl_http_method_property_name)) {
    return zyl_http_message_get_request_method(impl->request, out_value);
  }
  // An unknown name fails without raising an error code here, so a caller that needs a non-zero
  // code has to supply its own fallback.
  return ZYL_OP_ERR;
}

// Hands out a pointer to the list inside the impl, not a copy: the caller must not free it, and it
// dies with the signable. Asking for the query parameter list fails, because the query is
// available only as part of the URI property.
int HttpGetPropertyList(const zyl_signable* signable, const zyl_string* name, zyl_array_list** out_list) {
  auto* impl = static_cast<HttpRequestImpl*>(signable->impl);
  *out_list = nullptr;
  if (zyl_string_eq(name, g_zyl_http_headers_property_list_name)) {
    *out_list = &impl->headers;
    return ZYL_OP_SUCCESS;
  }
  return ZYL_OP_ERR;
}

// The stream is fetched from the message on each call and stays under the message's control.
// Success is reported whatever stream comes back.
int HttpGetPayloadStream(const zyl_signable* signable, zyl_input_stream** out_stream) {
  *out_stream = zyl_http_message_get_body_stream(static_cast<HttpRequestImpl*>(signable->impl)->request);
  return ZYL_OP_SUCCESS;
}

// Frees the list storage but not the header text, which the pairs merely point at.
void HttpDestroy(zyl_signable* signable) {
  auto* impl = static_cast<HttpRequestImpl*>(signable->impl);
  // The list goes first because impl lies in the same allocation as the signable; after the
  // release below, impl must not be touched.
  zyl_array_list_clean_up(&impl->headers);
  zyl_mem_release(signable->allocator, signable);
}

// The initializers are positional, so their order has to follow the fields of zyl_signable_vtable.
// The table is shared by all HTTP signables and holds no state of its own.
zyl_signable_vtable s_http_vtable = {HttpGetProperty, HttpGetPropertyList, HttpGetPayloadStream, HttpDestroy};

// Chunk.

struct ChunkImpl {
  // Borrowed from the caller and not released by ChunkDestroy, unlike the string below, which is
  // an owned copy.
  zyl_input_stream* chunk_data;
  zyl_string* previous_signature;
};

// A chunk knows one property, the signature that came before it. That is what chains chunks
// together: each one is signed over its predecessor's signature.
int ChunkGetProperty(const zyl_signable* signable, const zyl_string* name, zyl_byte_cursor* out_value) {
  auto* impl = static_cast<ChunkImpl*>(signable->impl);
  *out_value = zyl_byte_cursor{0, nullptr};
  if (zyl_string_eq(name, g_zyl_previous_signature_property_name)) {
    *out_value = zyl_byte_cursor_from_string(impl->previous_signature);
    return ZYL_OP_SUCCESS;
  }
  return ZYL_OP_ERR;
}

// A chunk carries no headers or parameters, so a request for a list fails whatever its name, with
// the output set to null.
int ChunkGetPropertyList(const zyl_signable*, const zyl_string*, zyl_array_list** out_list) {
  *out_list = nullptr;
  return ZYL_OP_ERR;
}

int ChunkGetPayloadStream(const zyl_signable* signable, zyl_input_stream** out_stream) {
  *out_stream = static_cast<ChunkImpl*>(signable->impl)->chunk_data;
  return ZYL_OP_SUCCESS;
}

// The owned string has to go before the signable, since the pointer to it lives in the block
// released last.
void ChunkDestroy(zyl_signable* signable) {
  zyl_string_destroy(static_cast<ChunkImpl*>(signable->impl)->previous_signature);
  zyl_mem_release(signable->allocator, signable);
}

zyl_signable_vtable s_chunk_vtable = {ChunkGetProperty, ChunkGetPropertyList, ChunkGetPayloadStream, ChunkDestroy};

// Canonical request.

struct CanonicalImpl {
  // Owned copy of the text given to the constructor, so the caller's buffer may go away once that
  // returns.
  zyl_string* canonical_request;
};

// The text is already canonical, so it is handed over whole as one property. Unlike the two
// getters above, this one raises an error code for an unknown name.
int CanonicalGetProperty(const zyl_signable* signable, const zyl_string* name, zyl_byte_cursor* out_value) {
  *out_value = zyl_byte_cursor{0, nullptr};
  if (zyl_string_eq(name, g_zyl_canonical_request_property_name)) {
    *out_value = zyl_byte_cursor_from_string(static_cast<CanonicalImpl*>(signable->impl)->canonical_request);
    return ZYL_OP_SUCCESS;
  }
  return zyl_raise_error(ZYL_ERROR_INVALID_ARGUMENT);
}

int CanonicalGetPropertyList(const zyl_signable*, const zyl_string*, zyl_array_list** out_list) {
  *out_list = nullptr;
  return zyl_raise_error(ZYL_ERROR_UNSUPPORTED_OPERATION);
}

// A null stream with a success code means there is no payload to read; callers have to accept that
// pair and not treat null as a failure.
int CanonicalGetPayloadStream(const zyl_signable*, zyl_input_stream** out_stream) {
  *out_stream = nullptr;
  return ZYL_OP_SUCCESS;
}

void CanonicalDestroy(zyl_signable* signable) {
  zyl_string_destroy(static_cast<CanonicalImpl*>(signable->impl)->canonical_request);
  zyl_mem_release(signable->allocator, signable);
}

zyl_signable_vtable s_canonical_vtable = {CanonicalGetProperty, CanonicalGetPropertyList, CanonicalGetPayloadStream,
                                          CanonicalDestroy};

// Allocates the signable and its impl together, which is why each destroy function makes a single
// zyl_mem_release on the signable. The impl comes back value-initialized, with null pointers, and
// the constructor fills it in.
template <typename Impl>
zyl_signable* NewSignable(zyl_allocator* allocator, zyl_signable_vtable* vtable, Impl** out_impl) {
  zyl_signable* signable = nullptr;
  Impl* impl = nullptr;
  // Null means nothing was allocated, and out_impl is left as the caller set it.
  if (zyl_mem_acquire_many(allocator, 2, &signable, sizeof(zyl_signable), &impl, sizeof(Impl)) == nullptr) {
    return nullptr;
  }
  *signable = zyl_signable{allocator, impl, vtable};
  *impl = Impl{};
  *out_impl = impl;
  return signable;
}

// Result tables.

void DestroyPropertyList(void* value) {
  // Table destructor for a list value: it frees the strings of each entry, then the list's
  // storage, then the list struct, which zyl_signing_result_append_property_list allocated
  // separately.
  auto* list = static_cast<zyl_array_list*>(value);
  size_t count = zyl_array_list_length(list);
  for (size_t i = 0; i < count; ++i) {
    zyl_signing_result_property property = {};
    zyl_array_list_get_at(list, &property, i);
    zyl_string_destroy(property.name);
    // Values can be signatures or tokens, so their bytes are wiped before the memory is returned;
    // names are not secret.
    zyl_string_destroy_secure(property.value);
  }
  // Read while the list is still intact, because the struct itself must be released after its
  // storage has been cleaned up.
  zyl_allocator* allocator = list->alloc;
  zyl_array_list_clean_up(list);
  zyl_mem_release(allocator, list);
}

// Result values include signatures and session tokens.
void DestroyString(void* value) { zyl_string_destroy_secure(static_cast<zyl_string*>(value)); }

}  // namespace

// Builds the header list up front so that later lookups cannot fail for lack of memory. It returns
// null on failure, with everything acquired so far released.
struct zyl_signable* zyl_signable_new_http_request(struct zyl_allocator* allocator, struct zyl_http_message* request) {
  HttpRequestImpl* impl = nullptr;
  zyl_signable* signable = NewSignable(allocator, &s_http_vtable, &impl);
  if (signable == nullptr) {
    return nullptr;
  }
  impl->request = request;
  size_t count = zyl_http_message_get_header_count(request);
  // Guards the multiplication of count by pair size that sizing the list implies. With 32-byte
  // pairs and a 64-bit size_t, for example, the largest count let through is 2^59 - 1.
  if (count > SIZE_MAX / sizeof(zyl_signable_property_list_pair)) {
    // A plain release, not HttpDestroy, because the header list does not exist yet; the same holds
    // for the next failure branch.
    zyl_mem_release(allocator, signable);
    zyl_raise_error(ZYL_ERROR_OVERFLOW_DETECTED);
    return nullptr;
  }
  if (zyl_array_list_init_dynamic(&impl->headers, allocator, count, sizeof(zyl_signable_property_list_pair)) != 0) {
    zyl_mem_release(allocator, signable);
    return nullptr;
  }
  for (size_t i = 0; i < count; ++i) {
    zyl_http_header header = {};
    zyl_http_message_get_header(request, &header, i);
    zyl_signable_property_list_pair pair = {header.name, header.value};
    if (zyl_array_list_push_back(&impl->headers, &pair) != ZYL_OP_SUCCESS) {
      // From here on the list is initialized, so the full destroy function is the right way to
      // unwind.
      HttpDestroy(signable);
      return nullptr;
    }
  }
  return signable;
}

// Keeps the stream by pointer but copies the previous signature, so the stream must outlive the
// signable while the cursor's bytes need not.
struct zyl_signable* zyl_signable_new_chunk(struct zyl_allocator* allocator, struct zyl_input_stream* chunk_data,
                                            struct zyl_byte_cursor previous_signature) {
  ChunkImpl* impl = nullptr;
  zyl_signable* signable = NewSignable(allocator, &s_chunk_vtable, &impl);
  if (signable == nullptr) {
    return nullptr;
  }
  impl->chunk_data = chunk_data;
  impl->previous_signature = zyl_string_new_from_cursor(allocator, &previous_signature);
  if (impl->previous_signature == nullptr) {
    // There is no string to destroy at this point, so releasing the shared block undoes
    // everything.
    zyl_mem_release(allocator, signable);
    return nullptr;
  }
  return signable;
}

// Copies the given text without checking its form; whatever is passed in is what gets signed.
struct zyl_signable* zyl_signable_new_canonical_request(struct zyl_allocator* allocator,
                                                        struct zyl_byte_cursor canonical_request) {
  CanonicalImpl* impl = nullptr;
  zyl_signable* signable = NewSignable(allocator, &s_canonical_vtable, &impl);
  if (signable == nullptr) {
    return nullptr;
  }
  impl->canonical_request = zyl_string_new_from_cursor(allocator, &canonical_request);
  if (impl->canonical_request == nullptr) {
    zyl_mem_release(allocator, signable);
    return nullptr;
  }
  return signable;
}

// Forwards to the vtable without a null check on the signable. The returned cursor points at data
// held by the signable or its message, so it must not be used after either is gone.
int zyl_signable_get_property(const struct zyl_signable* signable, const struct zyl_string* name,
                              struct zyl_byte_cursor* out_value) {
  return signable->vtable->get_property(signable, name, out_value);
}

int zyl_signable_get_property_list(const struct zyl_signable* signable, const struct zyl_string* name,
                                   struct zyl_array_list** out_property_list) {
  return signable->vtable->get_property_list(signable, name, out_property_list);
}

int zyl_signable_get_payload_stream(const struct zyl_signable* signable, struct zyl_input_stream** out_input_stream) {
  return signable->vtable->get_payload_stream(signable, out_input_stream);
}

// Accepts null, so callers can clean up without testing first.
void zyl_signable_destroy(struct zyl_signable* signable) {
  if (signable != nullptr && signable->vtable != nullptr) {
    signable->vtable->destroy(signable);
  }
}

// Both tables own their keys and values through the destructors given here, so what is put in must
// be heap copies and never the caller's strings.
int zyl_signing_result_init(struct zyl_signing_result* result, struct zyl_allocator* allocator) {
  *result = zyl_signing_result{};
  result->allocator = allocator;
  if (zyl_hash_table_init(&result->properties, allocator, 10, zyl_hash_string, zyl_hash_callback_string_eq,
                          DestroyString, DestroyString) != ZYL_OP_SUCCESS) {
    return ZYL_OP_ERR;
  }
  if (zyl_hash_table_init(&result->property_lists, allocator, 10, zyl_hash_string, zyl_hash_callback_string_eq,
                          DestroyString, DestroyPropertyList) != ZYL_OP_SUCCESS) {
    // A failed init leaves no table behind: the first one is taken down again if the second cannot
    // be made.
    zyl_hash_table_clean_up(&result->properties);
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

void zyl_signing_result_clean_up(struct zyl_signing_result* result) {
  zyl_hash_table_clean_up(&result->properties);
  zyl_hash_table_clean_up(&result->property_lists);
}

// Stores private copies of name and value. Once the put succeeds they belong to the table, so they
// are destroyed here only on the failure path.
int zyl_signing_result_set_property(struct zyl_signing_result* result, const struct zyl_string* property_name,
                                    const struct zyl_byte_cursor* property_value) {
  zyl_string* name = zyl_string_new_from_string(result->allocator, property_name);
  zyl_string* value = zyl_string_new_from_cursor(result->allocator, property_value);
  // Either copy may be null in this branch, so the destroy calls below rely on null being
  // accepted.
  if (name == nullptr || value == nullptr ||
      zyl_hash_table_put(&result->properties, name, value, nullptr) != ZYL_OP_SUCCESS) {
    zyl_string_destroy(name);
    zyl_string_destroy_secure(value);
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

// A missing property is not an error: the call still succeeds and the output is null, so callers
// must test the pointer and not the return code. The string stays owned by the result.
int zyl_signing_result_get_property(const struct zyl_signing_result* result, const struct zyl_string* property_name,
                                    struct zyl_string** out_property_value) {
  zyl_hash_element* element = nullptr;
  zyl_hash_table_find(&result->properties, property_name, &element);
  *out_property_value = element != nullptr ? static_cast<zyl_string*>(element->value) : nullptr;
  return ZYL_OP_SUCCESS;
}

// Adds one name and value pair to a named list, creating the list on first use. Duplicates are
// kept as separate entries, in the order they were appended.
int zyl_signing_result_append_property_list(struct zyl_signing_result* result, const struct zyl_string* list_name,
                                            const struct zyl_byte_cursor* property_name,
                                            const struct zyl_byte_cursor* property_value) {
  zyl_array_list* list = nullptr;
  zyl_signing_result_get_property_list(result, list_name, &list);
  // Stays null when the list already existed, which is how the failure path below tells whether
  // this call created it.
  zyl_string* new_list_name = nullptr;
  if (list == nullptr) {
    list = static_cast<zyl_array_list*>(zyl_mem_calloc(result->allocator, 1, sizeof(zyl_array_list)));
    if (list == nullptr) {
      return ZYL_OP_ERR;
    }
    new_list_name = zyl_string_new_from_string(result->allocator, list_name);
    if (new_list_name == nullptr ||
        zyl_array_list_init_dynamic(list, result->allocator, 10, sizeof(zyl_signing_result_property)) != 0) {
      zyl_string_destroy(new_list_name);
      zyl_mem_release(result->allocator, list);
      return ZYL_OP_ERR;
    }
    // After this put the table owns both the name and the list; until it succeeds, each failure
    // branch has to free them by hand.
    if (zyl_hash_table_put(&result->property_lists, new_list_name, list, nullptr) != ZYL_OP_SUCCESS) {
      zyl_string_destroy(new_list_name);
      zyl_array_list_clean_up(list);
      zyl_mem_release(result->allocator, list);
      return ZYL_OP_ERR;
    }
  }
  // Both copies are made before either is checked, so one may exist without the other; the failure
  // branch destroys both. A successful push copies the struct into the list, which then owns the
  // strings.
  zyl_signing_result_property property = {zyl_string_new_from_cursor(result->allocator, property_name),
                                          zyl_string_new_from_cursor(result->allocator, property_value)};
  if (property.name == nullptr || property.value == nullptr ||
      zyl_array_list_push_back(list, &property) != ZYL_OP_SUCCESS) {
    zyl_string_destroy(property.name);
    zyl_string_destroy_secure(property.value);
    // A list that existed before holds earlier entries and must survive a failed append, so it is
    // removed only if this call made it.
    if (new_list_name != nullptr) {
      // A failed call leaves the result as it was: no empty list stays behind.
      zyl_hash_table_remove(&result->property_lists, list_name, nullptr, nullptr);
    }
    return ZYL_OP_ERR;
  }
  return ZYL_OP_SUCCESS;
}

// Yields the live list inside the result, or null if there is none by that name. It must not be
// freed, and appending to it bypasses the copying done above.
void zyl_signing_result_get_property_list(const struct zyl_signing_result* result,
                                          const struct zyl_string* list_name, struct zyl_array_list** out_list) {
  zyl_hash_element* element = nullptr;
  zyl_hash_table_find(&result->property_lists, list_name, &element);
  *out_list = element != nullptr ? static_cast<zyl_array_list*>(element->value) : nullptr;
}

// Finds the first entry whose name matches regardless of letter case, as HTTP header names
// require. With two entries of the same name the earlier one wins, and the output is null if none
// matches.
void zyl_signing_result_get_property_value_in_property_list(const struct zyl_signing_result* result,
                                                            const struct zyl_string* list_name,
                                                            const struct zyl_string* property_name,
                                                            struct zyl_string** out_value) {
  *out_value = nullptr;
  zyl_array_list* list = nullptr;
  zyl_signing_result_get_property_list(result, list_name, &list);
  if (list == nullptr) {
    return;
  }
  for (size_t i = 0; i < zyl_array_list_length(list); ++i) {
    zyl_signing_result_property property = {};
    zyl_array_list_get_at(list, &property, i);
    if (property.name != nullptr && zyl_string_eq_ignore_case(property.name, property_name)) {
      *out_value = property.value;
      return;
    }
  }
}

// Query parameters are applied first, by rebuilding the request path, and then headers are added.
// Nothing is rolled back: if a header fails, the new path and any headers already added remain on
// the request.
int zyl_apply_signing_result_to_http_request(struct zyl_http_message* request, struct zyl_allocator* allocator,
                                             const struct zyl_signing_result* result) {
  zyl_array_list* params = nullptr;
  zyl_signing_result_get_property_list(result, g_zyl_http_query_params_property_list_name, &params);
  if (params != nullptr) {
    zyl_byte_cursor old_path = {};
    zyl_uri old_uri = {};
    zyl_uri new_uri = {};
    zyl_array_list query = {};
    // These flags record which URIs were really built, so the single cleanup section below frees
    // just those, whichever step failed.
    bool uri_parsed = false;
    bool new_uri_made = false;
    int rc = ZYL_OP_ERR;
    if (zyl_http_message_get_request_path(request, &old_path) == ZYL_OP_SUCCESS &&
        zyl_uri_init_parse(&old_uri, allocator, &old_path) == ZYL_OP_SUCCESS) {
      uri_parsed = true;
      // The existing parameters are loaded first and the signing ones appended after them: a path
      // of /a?x=1 with one signing parameter s=2 becomes /a?x=1&s=2.
      if (zyl_array_list_init_dynamic(&query, allocator, 10, sizeof(zyl_uri_param)) == ZYL_OP_SUCCESS &&
          zyl_uri_query_string_params(&old_uri, &query) == ZYL_OP_SUCCESS) {
        bool ok = true;
        for (size_t i = 0; ok && i < zyl_array_list_length(params); ++i) {
          zyl_signing_result_property property = {};
          zyl_array_list_get_at(params, &property, i);
          zyl_uri_param param = {zyl_byte_cursor_from_string(property.name),
                                 zyl_byte_cursor_from_string(property.value)};
          ok = zyl_array_list_push_back(&query, &param) == ZYL_OP_SUCCESS;
        }
        // Every part but the query is carried over from the old URI, so old_uri has to stay alive
        // until the new one is built.
        zyl_uri_builder_options options = {};
        options.scheme = old_uri.scheme;
        options.host_name = old_uri.host_name;
        options.port = old_uri.port;
        options.path = old_uri.path;
        options.query_params = &query;
        if (ok && zyl_uri_init_from_builder_options(&new_uri, allocator, &options) == ZYL_OP_SUCCESS) {
          new_uri_made = true;
          zyl_byte_cursor full = zyl_byte_cursor_from_buf(&new_uri.uri_str);
          // The cursor points into new_uri, so this call must come before the cleanup below.
          rc = zyl_http_message_set_request_path(request, full);
        }
      }
    }
    // Safe to reach without an initialized list because query starts out zeroed.
    zyl_array_list_clean_up(&query);
    if (new_uri_made) {
      zyl_uri_clean_up(&new_uri);
    }
    if (uri_parsed) {
      zyl_uri_clean_up(&old_uri);
    }
    if (rc != ZYL_OP_SUCCESS) {
      return ZYL_OP_ERR;
    }
  }
  zyl_array_list* headers = nullptr;
  zyl_signing_result_get_property_list(result, g_zyl_http_headers_property_list_name, &headers);
  // A result without a header list, as a query-signed one may be, is still a success.
  if (headers != nullptr) {
    for (size_t i = 0; i < zyl_array_list_length(headers); ++i) {
      zyl_signing_result_property property = {};
      zyl_array_list_get_at(headers, &property, i);
      // An incomplete entry stops the run, since a cursor cannot be made from a missing string.
      if (property.name == nullptr || property.value == nullptr) {
        return ZYL_OP_ERR;
      }
      zyl_http_header header = {};
      header.name = zyl_byte_cursor_from_string(property.name);
      header.value = zyl_byte_cursor_from_string(property.value);
      if (zyl_http_message_add_header(request, header) != ZYL_OP_SUCCESS) {
        return ZYL_OP_ERR;
      }
    }
  }
  return ZYL_OP_SUCCESS;
}
