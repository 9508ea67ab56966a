// Application-protocol (ALPN) lists: entries of a u8 length and the name,
// back to back, as inside the extension.
#include <cstring>

#include "tls/qtl_config.h"
#include "tls/qtl_connection.h"

// The extension carries the list behind a 16-bit length, so it can't be longer than this.
#define QTL_MAX_ALPN_LIST_SIZE 65535

// Adds one entry at the end. Appending "h2" to an empty list gives 3 bytes, the length 2 and the
// name; "http/1.1" then puts its length at offset 3 and brings the list to 12 bytes.
qtl_result qtl_protocol_preferences_append(qtl_blob* list, const uint8_t* protocol, uint8_t protocol_len) {
  QTL_ENSURE_REF_RES(list);
  QTL_ENSURE_REF_RES(protocol);
  // An empty name is not a valid entry, and qtl_protocol_preferences_read stops with an error on a
  // zero length.
  QTL_ENSURE_RES(protocol_len != 0, QTL_ERR_INVALID_APPLICATION_PROTOCOL);
  const uint32_t old_size = list->size;
  const uint32_t new_size = old_size + protocol_len + 1;
  QTL_ENSURE_RES(new_size <= QTL_MAX_ALPN_LIST_SIZE, QTL_ERR_INVALID_APPLICATION_PROTOCOL);
  QTL_TRY_RES(qtl_realloc(list, new_size));
  list->data[old_size] = protocol_len;
  memcpy(list->data + old_size + 1, protocol, protocol_len);
  return QTL_RESULT_OK;
}

qtl_result qtl_protocol_preferences_set(qtl_blob* list, const char* const* protocols, int protocol_count) {
  QTL_ENSURE_REF_RES(list);
  // A negative count names no entries either: it clears like 0.
  if (protocols == nullptr || protocol_count <= 0) {
    QTL_TRY_RES(qtl_free(list));
    return QTL_RESULT_OK;
  }
  // The new list is built apart from the old one, so a bad name in the middle leaves the caller's
  // list as it was.
  qtl_blob fresh{};
  uint32_t reserve = 0;
  // Eight bytes per name is only a first estimate: two names reserve 16, and append asks for more
  // when the names are longer.
  QTL_TRY_RES(qtl_mul_overflow(static_cast<uint32_t>(protocol_count), 8, &reserve));
  QTL_TRY_RES(qtl_realloc(&fresh, reserve));
  // append writes at the current size, so the reserved blob has to count as empty first.
  fresh.size = 0;
  for (int i = 0; i < protocol_count; ++i) {
    const char* name = protocols[i];
    const size_t len = name == nullptr ? 0 : strlen(name);
    qtl_result r = QTL_RESULT_OK;
    if (name == nullptr) {
      QTL_RAISE(QTL_ERR_NULL);
      r = QTL_RESULT_ERROR;
    } else if (len > 255) {
      QTL_RAISE(QTL_ERR_INVALID_APPLICATION_PROTOCOL);
      r = QTL_RESULT_ERROR;
    } else {
      // An empty string reaches append with length 0 and is refused there, which fails the whole
      // call.
      r = qtl_protocol_preferences_append(&fresh, reinterpret_cast<const uint8_t*>(name), static_cast<uint8_t>(len));
    }
    if (qtl_failed(r)) {
      // Freeing could change the error number, so the cause is saved and put back for the caller.
      const int32_t err = qtl_errno;
      qtl_free(&fresh);
      qtl_errno = err;
      return QTL_RESULT_ERROR;
    }
  }
  // Only now is the old list given up; the assignment after it hands the memory of fresh to the
  // caller's blob.
  QTL_TRY_RES(qtl_free(list));
  *list = fresh;
  return QTL_RESULT_OK;
}

qtl_result qtl_protocol_preferences_read(qtl_stuffer* preferences, qtl_blob* protocol) {
  QTL_ENSURE_REF_RES(preferences);
  QTL_ENSURE_REF_RES(protocol);
  uint8_t len = 0;
  QTL_TRY_RES(qtl_stuffer_read_uint8(preferences, &len));
  QTL_ENSURE_RES(len > 0, QTL_ERR_SAFETY);
  QTL_ENSURE_RES(qtl_stuffer_data_available(preferences) >= len, QTL_ERR_NULL);
  uint8_t* data = static_cast<uint8_t*>(qtl_stuffer_raw_read(preferences, len));
  QTL_ENSURE_REF_RES(data);
  // The result is a view into the stuffer's memory, not a copy, so it must not be used after that
  // memory is freed.
  QTL_TRY_RES(qtl_blob_init(protocol, data, len));
  return QTL_RESULT_OK;
}

qtl_result qtl_protocol_preferences_contain(const qtl_blob* preferences, const qtl_blob* protocol, bool* contains) {
  QTL_ENSURE_REF_RES(contains);
  *contains = false;
  QTL_ENSURE_REF_RES(preferences);
  QTL_ENSURE_REF_RES(protocol);
  qtl_stuffer reader{};
  qtl_blob view{};
  // Reading goes through a separate view, so the caller's blob keeps its state. An empty list
  // skips the loop and reports false without an error.
  QTL_TRY_RES(qtl_blob_init(&view, preferences->data, preferences->size));
  QTL_TRY_RES(qtl_stuffer_init(&reader, &view));
  QTL_TRY_RES(qtl_stuffer_skip_write(&reader, view.size));
  while (qtl_stuffer_data_available(&reader) > 0) {
    qtl_blob entry{};
    QTL_TRY_RES(qtl_protocol_preferences_read(&reader, &entry));
    // Names match byte for byte, case included. The sizes are compared first, which keeps memcmp
    // within both names.
    if (entry.size == protocol->size && memcmp(entry.data, protocol->data, entry.size) == 0) {
      *contains = true;
      return QTL_RESULT_OK;
    }
  }
  return QTL_RESULT_OK;
}

int qtl_config_set_protocol_preferences(qtl_config* config, const char* const* protocols, int protocol_count) {
  QTL_ENSURE_REF(config);
  return qtl_failed(qtl_protocol_preferences_set(&config->application_protocols, protocols, protocol_count)) ? -1 : 0;
}

int qtl_config_append_protocol_preference(qtl_config* config, const uint8_t* protocol, uint8_t protocol_len) {
  QTL_ENSURE_REF(config);
  return qtl_failed(qtl_protocol_preferences_append(&config->application_protocols, protocol, protocol_len)) ? -1 : 0;
}

int qtl_connection_set_protocol_preferences(qtl_connection* conn, const char* const* protocols, int protocol_count) {
  QTL_ENSURE_REF(conn);
  return qtl_failed(qtl_protocol_preferences_set(&conn->application_protocols_overridden, protocols, protocol_count))
             ? -1
             : 0;
}

int qtl_connection_append_protocol_preference(qtl_connection* conn, const uint8_t* protocol, uint8_t protocol_len) {
  QTL_ENSURE_REF(conn);
  return qtl_failed(qtl_protocol_preferences_append(&conn->application_protocols_overridden, protocol, protocol_len))
             ? -1
             : 0;
}
