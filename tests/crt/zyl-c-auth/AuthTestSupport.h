// Helpers of the auth tests: the Python reference signer and small cursors.
#pragma once

#include <cjson/cJSON.h>

#include <string>

#include "zyl/common/byte_buf.h"

namespace auth_test {

inline zyl_byte_cursor Cur(const std::string& s) {
  return zyl_byte_cursor_from_array(s.data(), s.size());
}

// Over a literal or other storage that outlives the cursor.
inline zyl_byte_cursor Cur(const char* s) { return zyl_byte_cursor_from_c_str(s); }

inline std::string Str(zyl_byte_cursor c) { return std::string(reinterpret_cast<const char*>(c.ptr), c.len); }

// Runs tests/peers/sigv4_ref.py with the JSON document on stdin and returns
// its JSON answer (null when it failed). Caller deletes.
cJSON* RunReference(const std::string& input_json);
cJSON* RunReference(const cJSON* input);

std::string JsonString(const cJSON* object, const char* key);

}  // namespace auth_test
