// Config and credentials files: a line parser that tells recoverable from
// fatal problems, the merge of both files and path / profile-name resolution.
#include "zyl/auth/profile.h"

#include <cstring>

#include "zyl/auth/auth.h"
#include "zyl/auth/credentials.h"
#include "zyl/common/byte_buf.h"
#include "zyl/common/error.h"
#include "zyl/common/logging.h"
#include "zyl/common/string.h"
#include "zyl/common/system_info.h"
#include "zyl/io/file_utils.h"

namespace {

constexpr const char* kNone = "<None>";

bool IsWhitespace(uint8_t c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool IsIdentifier(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\\' || c == '_' ||
         c == '-';
}

bool IsComment(uint8_t c) { return c == '#' || c == ';'; }

bool IsCarriageReturn(uint8_t c) { return c == '\r'; }

zyl_byte_cursor RightTrim(zyl_byte_cursor c, zyl_byte_predicate_fn* pred) {
  return zyl_byte_cursor_right_trim_pred(&c, pred);
}

zyl_byte_cursor LeftTrim(zyl_byte_cursor c, zyl_byte_predicate_fn* pred) {
  return zyl_byte_cursor_left_trim_pred(&c, pred);
}

bool AllIdentifier(zyl_byte_cursor c) {
  for (size_t i = 0; i < c.len; ++i) {
    if (!IsIdentifier(c.ptr[i])) return false;
  }
  return true;
}

size_t Find(zyl_byte_cursor c, uint8_t ch) {
  const void* hit = c.len == 0 ? nullptr : std::memchr(c.ptr, ch, c.len);
  return hit == nullptr ? c.len : static_cast<size_t>(static_cast<const uint8_t*>(hit) - c.ptr);
}

zyl_byte_cursor Prefix(zyl_byte_cursor c, size_t n) { return zyl_byte_cursor_from_array(c.ptr, n < c.len ? n : c.len); }

zyl_byte_cursor Suffix(zyl_byte_cursor c, size_t from) {
  return from >= c.len ? zyl_byte_cursor_from_array(c.ptr + c.len, 0)
                       : zyl_byte_cursor_from_array(c.ptr + from, c.len - from);
}

const char* NameOf(const zyl_string* s) { return s == nullptr ? kNone : zyl_string_c_str(s); }

void DestroyProfileValue(void* value) { zyl_profile_destroy(static_cast<zyl_profile*>(value)); }

void DestroyPropertyValue(void* value) {
  auto* property = static_cast<zyl_profile_property*>(value);
  if (property == nullptr) return;
  zyl_hash_table_clean_up(&property->sub_properties);
  // Values may be keys or tokens.
  zyl_string_destroy_secure(property->value);
  zyl_string_destroy(property->name);
  zyl_mem_release(property->allocator, property);
}

void DestroySecureString(void* s) { zyl_string_destroy_secure(static_cast<zyl_string*>(s)); }

zyl_profile_collection* NewCollection(zyl_allocator* allocator, zyl_profile_source_type source, size_t size) {
  auto* collection = static_cast<zyl_profile_collection*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_profile_collection)));
  if (collection == nullptr) return nullptr;
  collection->allocator = allocator;
  collection->profile_source = source;
  if (zyl_hash_table_init(&collection->profiles, allocator, size, zyl_hash_string, zyl_hash_callback_string_eq, nullptr,
                          DestroyProfileValue) != ZYL_OP_SUCCESS) {
    zyl_mem_release(allocator, collection);
    return nullptr;
  }
  return collection;
}

zyl_profile* FindProfile(const zyl_profile_collection* collection, const zyl_string* name) {
  zyl_hash_element* element = nullptr;
  if (zyl_hash_table_find(&collection->profiles, name, &element) != ZYL_OP_SUCCESS || element == nullptr) {
    return nullptr;
  }
  return static_cast<zyl_profile*>(element->value);
}

zyl_profile* FindProfileByCursor(const zyl_profile_collection* collection, zyl_allocator* allocator,
                                 zyl_byte_cursor name) {
  zyl_string* key = zyl_string_new_from_cursor(allocator, &name);
  if (key == nullptr) return nullptr;
  zyl_profile* found = FindProfile(collection, key);
  zyl_string_destroy(key);
  return found;
}

zyl_profile_property* FindProperty(const zyl_profile* profile, const zyl_string* name) {
  zyl_hash_element* element = nullptr;
  if (zyl_hash_table_find(&profile->properties, name, &element) != ZYL_OP_SUCCESS || element == nullptr) {
    return nullptr;
  }
  return static_cast<zyl_profile_property*>(element->value);
}

struct zyl_profile_parse_context {
  const zyl_string* source_file_path;
  zyl_profile_collection* profile_collection;
  zyl_profile* current_profile;
  zyl_profile_property* current_property;
  zyl_byte_cursor current_line;
  int parse_error;
  int current_line_number;
  bool has_seen_profile;
};

void LogContext(zyl_log_level level, const zyl_profile_parse_context& ctx) {
  ZYL_LOGF(level, ZYL_LS_AUTH_PROFILE,
           "Profile Parse context:\n Source File:%s\n Line: %d\n Current Profile: %s\n Current Property: %s",
           NameOf(ctx.source_file_path), ctx.current_line_number,
           ctx.current_profile == nullptr ? kNone : NameOf(ctx.current_profile->name),
           ctx.current_property == nullptr ? kNone : NameOf(ctx.current_property->name));
}

// Each returns false to stop at the line; parse_error says why.
bool Recoverable(zyl_profile_parse_context& ctx, zyl_log_level level) {
  LogContext(level, ctx);
  ctx.parse_error = ZYL_AUTH_PROFILE_PARSE_RECOVERABLE_ERROR;
  return false;
}

bool Fatal(zyl_profile_parse_context& ctx, zyl_log_level level) {
  LogContext(level, ctx);
  ctx.parse_error = ZYL_AUTH_PROFILE_PARSE_FATAL_ERROR;
  return false;
}

void ParseDeclaration(zyl_profile_parse_context& ctx, zyl_byte_cursor line) {
  ctx.has_seen_profile = true;
  ctx.current_profile = nullptr;
  ctx.current_property = nullptr;
  zyl_profile_collection* collection = ctx.profile_collection;
  const zyl_profile_source_type source = collection->profile_source;

  zyl_byte_cursor rest = LeftTrim(Suffix(line, 1), IsWhitespace);
  bool has_prefix = false;
  if (rest.len >= 7 && std::memcmp(rest.ptr, "profile", 7) == 0 && rest.len > 7 && IsWhitespace(rest.ptr[7])) {
    has_prefix = true;
    rest = LeftTrim(Suffix(rest, 7), IsWhitespace);
    if (source == ZYL_PST_CREDENTIALS) {
      ZYL_LOGF_WARN(ZYL_LS_AUTH_PROFILE,
                    "Profile declarations in credentials files are not allowed to begin with the \"profile\" keyword");
      Recoverable(ctx, ZYL_LL_WARN);
      return;
    }
  }
  size_t name_len = 0;
  while (name_len < rest.len && IsIdentifier(rest.ptr[name_len])) ++name_len;
  const zyl_byte_cursor name = Prefix(rest, name_len);
  if (name.len == 0) {
    ZYL_LOGF_WARN(ZYL_LS_AUTH_PROFILE, "Profile declarations must contain a valid identifier for a name");
    Recoverable(ctx, ZYL_LL_WARN);
    return;
  }
  const bool is_default = zyl_byte_cursor_eq_c_str(&name, "default");
  if (source == ZYL_PST_CONFIG && !has_prefix && !is_default) {
    ZYL_LOGF_WARN(ZYL_LS_AUTH_PROFILE,
                  "Non-default profile declarations in config files must use the \"profile\" keyword");
    Recoverable(ctx, ZYL_LL_WARN);
    return;
  }
  rest = LeftTrim(Suffix(rest, name_len), IsWhitespace);
  if (rest.len == 0 || rest.ptr[0] != ']') {
    const size_t bracket = Find(rest, ']');
    if (bracket == rest.len) {
      ZYL_LOGF_WARN(ZYL_LS_AUTH_PROFILE, "Profile declaration missing required ending bracket");
      Fatal(ctx, ZYL_LL_WARN);
      return;
    }
    ZYL_LOGF_WARN(ZYL_LS_AUTH_PROFILE, "Profile declaration contains invalid characters: \"%.*s\"",
                  static_cast<int>(bracket), reinterpret_cast<const char*>(rest.ptr));
    Recoverable(ctx, ZYL_LL_WARN);
    return;
  }

  zyl_allocator* allocator = collection->allocator;
  zyl_profile* existing = FindProfileByCursor(collection, allocator, name);
  if (existing != nullptr) {
    if (source == ZYL_PST_CONFIG && is_default && existing->has_profile_prefix != has_prefix) {
      if (existing->has_profile_prefix) {
        ZYL_LOGF_WARN(ZYL_LS_AUTH_PROFILE,
                      "Existing prefixed default config profile supercedes unprefixed default profile");
        return;
      }
      ZYL_LOGF_WARN(ZYL_LS_AUTH_PROFILE, "Prefixed default config profile replacing unprefixed default profile");
      zyl_hash_table_remove(&collection->profiles, existing->name, nullptr, nullptr);
    } else {
      ctx.current_profile = existing;
      return;
    }
  }
  zyl_profile* profile = zyl_profile_new(allocator, &name, has_prefix);
  if (profile == nullptr ||
      zyl_hash_table_put(&collection->profiles, profile->name, profile, nullptr) != ZYL_OP_SUCCESS) {
    zyl_profile_destroy(profile);
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_PROFILE, "Failed to add profile to profile collection");
    Fatal(ctx, ZYL_LL_ERROR);
    return;
  }
  ctx.current_profile = profile;
}

void ParseContinuation(zyl_profile_parse_context& ctx, zyl_byte_cursor line) {
  if (ctx.current_profile == nullptr || ctx.current_property == nullptr) {
    ZYL_LOGF_WARN(ZYL_LS_AUTH_PROFILE, "Property continuation seen outside of a current property");
    Fatal(ctx, ZYL_LL_WARN);
    return;
  }
  zyl_profile_property* property = ctx.current_property;
  zyl_allocator* allocator = property->allocator;
  const zyl_byte_cursor text = LeftTrim(line, IsWhitespace);

  zyl_byte_buf joined;
  bool joined_ok = false;
  if (zyl_byte_buf_init(&joined, allocator, property->value->len + 1 + text.len) == ZYL_OP_SUCCESS) {
    zyl_byte_cursor old_value = zyl_byte_cursor_from_string(property->value);
    zyl_byte_cursor newline = zyl_byte_cursor_from_c_str("\n");
    joined_ok = zyl_byte_buf_append(&joined, &old_value) == ZYL_OP_SUCCESS &&
                zyl_byte_buf_append(&joined, &newline) == ZYL_OP_SUCCESS &&
                zyl_byte_buf_append(&joined, &text) == ZYL_OP_SUCCESS;
    zyl_string* value = joined_ok ? zyl_string_new_from_buf(allocator, &joined) : nullptr;
    zyl_byte_buf_clean_up_secure(&joined);
    if (value != nullptr) {
      zyl_string_destroy_secure(property->value);
      property->value = value;
    } else {
      joined_ok = false;
    }
  }
  if (!joined_ok) {
    ZYL_LOGF_WARN(ZYL_LS_AUTH_PROFILE, "Property continuation could not be applied to the current property");
    Recoverable(ctx, ZYL_LL_WARN);
    return;
  }
  if (!property->is_empty_valued) return;

  const size_t equals = Find(text, '=');
  if (equals == text.len || equals == 0) {
    ZYL_LOGF_WARN(ZYL_LS_AUTH_PROFILE, "Empty-valued property continuation must contain the assignment operator");
    Fatal(ctx, ZYL_LL_WARN);
    return;
  }
  const zyl_byte_cursor name = RightTrim(Prefix(text, equals), IsWhitespace);
  if (!AllIdentifier(name)) {
    ZYL_LOGF_WARN(ZYL_LS_AUTH_PROFILE,
                  "Empty-valued property continuation must have a valid identifier to the left of the assignment");
    Recoverable(ctx, ZYL_LL_WARN);
    return;
  }
  const zyl_byte_cursor value = LeftTrim(Suffix(text, equals + 1), IsWhitespace);
  zyl_string* key_string = zyl_string_new_from_cursor(allocator, &name);
  zyl_string* value_string = zyl_string_new_from_cursor(allocator, &value);
  int created = 0;
  if (key_string == nullptr || value_string == nullptr ||
      zyl_hash_table_put(&property->sub_properties, key_string, value_string, &created) != ZYL_OP_SUCCESS) {
    zyl_string_destroy(key_string);
    zyl_string_destroy_secure(value_string);
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_PROFILE, "Internal error adding sub property to current property");
    Fatal(ctx, ZYL_LL_ERROR);
    return;
  }
  if (!created) {
    ZYL_LOGF_WARN(ZYL_LS_AUTH_PROFILE, "subproperty \"%s\" of property \"%s\" had value overridden with new value",
                  zyl_string_c_str(key_string), zyl_string_c_str(property->name));
  }
}

void ParseDefinition(zyl_profile_parse_context& ctx, zyl_byte_cursor line) {
  ctx.current_property = nullptr;
  for (size_t i = 0; i + 1 < line.len; ++i) {
    if (IsWhitespace(line.ptr[i]) && IsComment(line.ptr[i + 1])) {
      line.len = i;
      break;
    }
  }
  line = RightTrim(line, IsWhitespace);
  if (line.len > 0 && line.ptr[0] == '=') {
    ZYL_LOGF_WARN(ZYL_LS_AUTH_PROFILE, "Property definition does not contain the assignment operator");
    Fatal(ctx, ZYL_LL_WARN);
    return;
  }
  const size_t equals = Find(line, '=');
  const zyl_byte_cursor name = RightTrim(Prefix(line, equals), IsWhitespace);
  if (!AllIdentifier(name)) {
    ZYL_LOGF_WARN(ZYL_LS_AUTH_PROFILE, "Property definition does not begin with a valid identifier");
    Recoverable(ctx, ZYL_LL_WARN);
    return;
  }
  if (equals == line.len) {
    ZYL_LOGF_WARN(ZYL_LS_AUTH_PROFILE, "Property definition does not contain the assignment operator");
    Fatal(ctx, ZYL_LL_WARN);
    return;
  }
  const zyl_byte_cursor value = LeftTrim(Suffix(line, equals + 1), IsWhitespace);
  if (ctx.current_profile == nullptr) {
    if (!ctx.has_seen_profile) {
      ZYL_LOGF_WARN(ZYL_LS_AUTH_PROFILE, "Property definition seen before any profiles");
      Fatal(ctx, ZYL_LL_WARN);
    } else {
      ZYL_LOGF_WARN(ZYL_LS_AUTH_PROFILE, "Property definition seen outside a profile");
      Recoverable(ctx, ZYL_LL_WARN);
    }
    return;
  }
  zyl_profile* profile = ctx.current_profile;
  zyl_profile_property* property = zyl_profile_property_new(profile->allocator, &name, &value);
  if (property == nullptr ||
      zyl_hash_table_put(&profile->properties, property->name, property, nullptr) != ZYL_OP_SUCCESS) {
    DestroyPropertyValue(property);
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_PROFILE, "Failed to add property \"%.*s\" to current profile \"%s\"",
                   static_cast<int>(name.len), reinterpret_cast<const char*>(name.ptr), NameOf(profile->name));
    Fatal(ctx, ZYL_LL_ERROR);
    return;
  }
  ctx.current_property = property;
}

void ParseLine(zyl_profile_parse_context& ctx, zyl_byte_cursor line) {
  line = RightTrim(line, IsCarriageReturn);
  if (line.len == 0 || IsComment(line.ptr[0]) || zyl_byte_cursor_satisfies_pred(&line, IsWhitespace)) return;
  ctx.current_line = line;
  ZYL_LOGF_TRACE(ZYL_LS_AUTH_PROFILE, "Parsing zyl profile line in profile \"%s\", current property: \"%s\"",
                 ctx.current_profile == nullptr ? kNone : NameOf(ctx.current_profile->name),
                 ctx.current_property == nullptr ? kNone : NameOf(ctx.current_property->name));

  size_t comment = 0;
  while (comment < line.len && !IsComment(line.ptr[comment])) ++comment;
  const zyl_byte_cursor declaration = RightTrim(Prefix(line, comment), IsWhitespace);
  if (declaration.len > 0 && declaration.ptr[0] == '[') {
    ParseDeclaration(ctx, declaration);
    return;
  }
  const zyl_byte_cursor trimmed = RightTrim(line, IsWhitespace);
  if (IsWhitespace(trimmed.ptr[0])) {
    ParseContinuation(ctx, trimmed);
    return;
  }
  ParseDefinition(ctx, line);
}

zyl_profile_collection* Parse(zyl_allocator* allocator, const zyl_byte_buf* buffer, zyl_profile_source_type source,
                              const zyl_string* path) {
  zyl_profile_collection* collection = NewCollection(allocator, source, 5);
  if (collection == nullptr) return nullptr;
  zyl_profile_parse_context ctx{};
  ctx.source_file_path = path;
  ctx.profile_collection = collection;
  ctx.current_line_number = 1;
  zyl_byte_cursor rest = zyl_byte_cursor_from_buf(buffer);
  // The common library counts an appended NUL in the length.
  if (rest.len > 0 && rest.ptr[rest.len - 1] == '\0') rest.len -= 1;
  while (rest.len > 0) {
    const size_t newline = Find(rest, '\n');
    ParseLine(ctx, Prefix(rest, newline));
    if (ctx.parse_error == ZYL_AUTH_PROFILE_PARSE_FATAL_ERROR) {
      ZYL_LOGF_WARN(ZYL_LS_AUTH_PROFILE, "Fatal error while parsing zyl profile collection");
      zyl_profile_collection_destroy(collection);
      return nullptr;
    }
    rest = Suffix(rest, newline + 1);
    ++ctx.current_line_number;
  }
  return collection;
}

// Copies every profile of the source over the target's.
bool MergeInto(zyl_profile_collection* target, const zyl_profile_collection* source) {
  zyl_allocator* allocator = target->allocator;
  for (zyl_hash_iter it = zyl_hash_iter_begin(&source->profiles); !zyl_hash_iter_done(&it); zyl_hash_iter_next(&it)) {
    const auto* source_profile = static_cast<const zyl_profile*>(it.element.value);
    zyl_profile* profile = FindProfile(target, source_profile->name);
    if (profile == nullptr) {
      zyl_byte_cursor name = zyl_byte_cursor_from_string(source_profile->name);
      profile = zyl_profile_new(allocator, &name, source_profile->has_profile_prefix);
      if (profile == nullptr) return false;
      if (zyl_hash_table_put(&target->profiles, profile->name, profile, nullptr) != ZYL_OP_SUCCESS) {
        zyl_profile_destroy(profile);
        return false;
      }
    }
    profile->has_profile_prefix = source_profile->has_profile_prefix;
    for (zyl_hash_iter pit = zyl_hash_iter_begin(&source_profile->properties); !zyl_hash_iter_done(&pit);
         zyl_hash_iter_next(&pit)) {
      const auto* source_property = static_cast<const zyl_profile_property*>(pit.element.value);
      zyl_profile_property* property = FindProperty(profile, source_property->name);
      if (property == nullptr) {
        zyl_byte_cursor name = zyl_byte_cursor_from_string(source_property->name);
        zyl_byte_cursor empty = zyl_byte_cursor_from_array(nullptr, 0);
        property = zyl_profile_property_new(allocator, &name, &empty);
        if (property == nullptr) return false;
        if (zyl_hash_table_put(&profile->properties, property->name, property, nullptr) != ZYL_OP_SUCCESS) {
          DestroyPropertyValue(property);
          return false;
        }
      } else {
        // The replaced value may be a secret: never shown.
        ZYL_LOGF_WARN(ZYL_LS_AUTH_PROFILE, "property \"%s\" has value \"%s\" replaced during merge",
                      zyl_string_c_str(property->name), "*****");
      }
      zyl_string* value = zyl_string_new_from_string(allocator, source_property->value);
      if (value == nullptr) return false;
      zyl_string_destroy_secure(property->value);
      property->value = value;
      property->is_empty_valued = source_property->is_empty_valued;
      for (zyl_hash_iter sit = zyl_hash_iter_begin(&source_property->sub_properties); !zyl_hash_iter_done(&sit);
           zyl_hash_iter_next(&sit)) {
        zyl_string* key = zyl_string_new_from_string(allocator, static_cast<const zyl_string*>(sit.element.key));
        zyl_string* sub_value =
            zyl_string_new_from_string(allocator, static_cast<const zyl_string*>(sit.element.value));
        int created = 0;
        if (key == nullptr || sub_value == nullptr ||
            zyl_hash_table_put(&property->sub_properties, key, sub_value, &created) != ZYL_OP_SUCCESS) {
          zyl_string_destroy(key);
          zyl_string_destroy_secure(sub_value);
          return false;
        }
        if (!created) {
          ZYL_LOGF_WARN(ZYL_LS_AUTH_PROFILE,
                        "subproperty \"%s\" of property \"%s\" had value overridden during property merge",
                        zyl_string_c_str(key), zyl_string_c_str(property->name));
        }
      }
    }
  }
  return true;
}

zyl_string* GetEnvironment(zyl_allocator* allocator, const char* name) {
  zyl_string* variable = zyl_string_new_from_c_str(allocator, name);
  if (variable == nullptr) return nullptr;
  zyl_string* value = nullptr;
  if (zyl_get_environment_value(allocator, variable, &value) != ZYL_OP_SUCCESS) value = nullptr;
  zyl_string_destroy(variable);
  return value;
}

// "~" as a whole first segment becomes the home directory; both separators
// become the platform's.
zyl_string* NormalizePath(zyl_allocator* allocator, zyl_byte_cursor path) {
  if (path.len == 0) return nullptr;
  zyl_byte_buf copy;
  if (zyl_byte_buf_init_copy_from_cursor(&copy, allocator, path) != ZYL_OP_SUCCESS) return nullptr;
  const char separator = zyl_get_platform_directory_separator();
  for (size_t i = 0; i < copy.len; ++i) {
    if (zyl_is_any_directory_separator(static_cast<char>(copy.buffer[i]))) copy.buffer[i] = separator;
  }
  zyl_byte_cursor whole = zyl_byte_cursor_from_buf(&copy);
  const size_t first_end = Find(whole, static_cast<uint8_t>(separator));
  zyl_byte_buf result;
  zyl_string* out = nullptr;
  if (zyl_byte_buf_init(&result, allocator, copy.len + 64) == ZYL_OP_SUCCESS) {
    bool ok = true;
    zyl_byte_cursor tail = whole;
    if (first_end == 1 && whole.ptr[0] == '~') {
      zyl_string* home = zyl_get_home_directory(allocator);
      if (home == nullptr) {
        ok = false;
      } else {
        zyl_byte_cursor home_cursor = zyl_byte_cursor_from_string(home);
        ok = zyl_byte_buf_append_dynamic(&result, &home_cursor) == ZYL_OP_SUCCESS;
        zyl_string_destroy(home);
        tail = Suffix(whole, 1);
      }
    }
    if (ok && zyl_byte_buf_append_dynamic(&result, &tail) == ZYL_OP_SUCCESS && result.len > 0) {
      out = zyl_string_new_from_buf(allocator, &result);
    }
    zyl_byte_buf_clean_up(&result);
  }
  zyl_byte_buf_clean_up(&copy);
  return out;
}

zyl_string* ResolvePath(zyl_allocator* allocator, const zyl_byte_cursor* override_path, const char* variable,
                        const char* fallback) {
  if (override_path != nullptr && override_path->ptr != nullptr) return NormalizePath(allocator, *override_path);
  zyl_string* from_environment = GetEnvironment(allocator, variable);
  zyl_string* result = nullptr;
  if (from_environment != nullptr) {
    result = NormalizePath(allocator, zyl_byte_cursor_from_string(from_environment));
    zyl_string_destroy(from_environment);
  } else {
    result = NormalizePath(allocator, zyl_byte_cursor_from_c_str(fallback));
  }
  return result;
}

}  // namespace

zyl_profile_collection* zyl_profile_collection_new_from_file(zyl_allocator* allocator, const zyl_string* file_path,
                                                             zyl_profile_source_type source) {
  ZYL_LOGF_DEBUG(ZYL_LS_AUTH_PROFILE, "Creating profile collection from file at \"%s\"", zyl_string_c_str(file_path));
  zyl_byte_buf contents;
  if (zyl_byte_buf_init_from_file(&contents, allocator, zyl_string_c_str(file_path)) != ZYL_OP_SUCCESS) {
    ZYL_LOGF_WARN(ZYL_LS_AUTH_PROFILE, "Failed to read file at \"%s\"", zyl_string_c_str(file_path));
    return nullptr;
  }
  zyl_profile_collection* collection = Parse(allocator, &contents, source, file_path);
  zyl_byte_buf_clean_up_secure(&contents);
  return collection;
}

zyl_profile_collection* zyl_profile_collection_new_from_buffer(zyl_allocator* allocator, const zyl_byte_buf* buffer,
                                                               zyl_profile_source_type source) {
  return Parse(allocator, buffer, source, nullptr);
}

zyl_profile_collection* zyl_profile_collection_new_from_merge(zyl_allocator* allocator,
                                                              const zyl_profile_collection* config_profiles,
                                                              const zyl_profile_collection* credentials_profiles) {
  size_t size = 0;
  if (config_profiles != nullptr) size += zyl_profile_collection_get_profile_count(config_profiles);
  if (credentials_profiles != nullptr) size += zyl_profile_collection_get_profile_count(credentials_profiles);
  zyl_profile_collection* merged = NewCollection(allocator, ZYL_PST_NONE, size);
  if (merged == nullptr) return nullptr;
  if (config_profiles != nullptr && !MergeInto(merged, config_profiles)) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_PROFILE, "Failed to merge config profile set");
    zyl_profile_collection_destroy(merged);
    return nullptr;
  }
  if (credentials_profiles != nullptr && !MergeInto(merged, credentials_profiles)) {
    ZYL_LOGF_ERROR(ZYL_LS_AUTH_PROFILE, "Failed to merge credentials profile set");
    zyl_profile_collection_destroy(merged);
    return nullptr;
  }
  return merged;
}

void zyl_profile_collection_destroy(zyl_profile_collection* profile_collection) {
  if (profile_collection == nullptr) return;
  zyl_hash_table_clean_up(&profile_collection->profiles);
  zyl_mem_release(profile_collection->allocator, profile_collection);
}

const zyl_profile* zyl_profile_collection_get_profile(const zyl_profile_collection* profile_collection,
                                                      const zyl_string* profile_name) {
  return FindProfile(profile_collection, profile_name);
}

size_t zyl_profile_collection_get_profile_count(const zyl_profile_collection* profile_collection) {
  return zyl_hash_table_get_entry_count(&profile_collection->profiles);
}

zyl_profile* zyl_profile_new(zyl_allocator* allocator, const zyl_byte_cursor* name, bool has_profile_prefix) {
  auto* profile = static_cast<zyl_profile*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_profile)));
  if (profile == nullptr) return nullptr;
  profile->allocator = allocator;
  profile->has_profile_prefix = has_profile_prefix;
  profile->name = zyl_string_new_from_cursor(allocator, name);
  if (profile->name == nullptr ||
      zyl_hash_table_init(&profile->properties, allocator, 4, zyl_hash_string, zyl_hash_callback_string_eq, nullptr,
                          DestroyPropertyValue) != ZYL_OP_SUCCESS) {
    zyl_string_destroy(profile->name);
    zyl_mem_release(allocator, profile);
    return nullptr;
  }
  return profile;
}

void zyl_profile_destroy(zyl_profile* profile) {
  if (profile == nullptr) return;
  zyl_hash_table_clean_up(&profile->properties);
  zyl_string_destroy(profile->name);
  zyl_mem_release(profile->allocator, profile);
}

const zyl_profile_property* zyl_profile_get_property(const zyl_profile* profile, const zyl_string* property_name) {
  return FindProperty(profile, property_name);
}

size_t zyl_profile_get_property_count(const zyl_profile* profile) {
  return zyl_hash_table_get_entry_count(&profile->properties);
}

zyl_profile_property* zyl_profile_property_new(zyl_allocator* allocator, const zyl_byte_cursor* name,
                                               const zyl_byte_cursor* value) {
  auto* property = static_cast<zyl_profile_property*>(zyl_mem_calloc(allocator, 1, sizeof(zyl_profile_property)));
  if (property == nullptr) return nullptr;
  property->allocator = allocator;
  property->is_empty_valued = value->len == 0;
  property->name = zyl_string_new_from_cursor(allocator, name);
  property->value = zyl_string_new_from_cursor(allocator, value);
  if (property->name == nullptr || property->value == nullptr ||
      zyl_hash_table_init(&property->sub_properties, allocator, 0, zyl_hash_string, zyl_hash_callback_string_eq,
                          zyl_hash_callback_string_destroy, DestroySecureString) != ZYL_OP_SUCCESS) {
    zyl_string_destroy(property->name);
    zyl_string_destroy_secure(property->value);
    zyl_mem_release(allocator, property);
    return nullptr;
  }
  return property;
}

const zyl_string* zyl_profile_property_get_sub_property(const zyl_profile_property* property,
                                                        const zyl_string* sub_property_name) {
  zyl_hash_element* element = nullptr;
  if (zyl_hash_table_find(&property->sub_properties, sub_property_name, &element) != ZYL_OP_SUCCESS ||
      element == nullptr) {
    return nullptr;
  }
  return static_cast<const zyl_string*>(element->value);
}

size_t zyl_profile_property_get_sub_property_count(const zyl_profile_property* property) {
  return zyl_hash_table_get_entry_count(&property->sub_properties);
}

zyl_credentials* zyl_credentials_new_from_profile(zyl_allocator* allocator, const zyl_profile* profile) {
  ZYL_STATIC_STRING_FROM_LITERAL(access_key_name, "zyl_access_key_id");
  ZYL_STATIC_STRING_FROM_LITERAL(secret_key_name, "zyl_secret_access_key");
  ZYL_STATIC_STRING_FROM_LITERAL(session_token_name, "zyl_session_token");
  const zyl_profile_property* access_key = zyl_profile_get_property(profile, access_key_name);
  const zyl_profile_property* secret_key = zyl_profile_get_property(profile, secret_key_name);
  if (access_key == nullptr || secret_key == nullptr) return nullptr;
  const zyl_profile_property* session_token = zyl_profile_get_property(profile, session_token_name);
  return zyl_credentials_new_from_string(allocator, access_key->value, secret_key->value,
                                         session_token == nullptr ? nullptr : session_token->value, UINT64_MAX);
}

zyl_string* zyl_get_credentials_file_path(zyl_allocator* allocator, const zyl_byte_cursor* override_path) {
  return ResolvePath(allocator, override_path, "ZYL_SHARED_CREDENTIALS_FILE", "~/.zyl/credentials");
}

zyl_string* zyl_get_config_file_path(zyl_allocator* allocator, const zyl_byte_cursor* override_path) {
  return ResolvePath(allocator, override_path, "ZYL_CONFIG_FILE", "~/.zyl/config");
}

zyl_string* zyl_get_profile_name(zyl_allocator* allocator, const zyl_byte_cursor* override_name) {
  zyl_string* from_environment = GetEnvironment(allocator, "ZYL_PROFILE");
  if (from_environment != nullptr) return from_environment;
  if (override_name != nullptr && override_name->ptr != nullptr) {
    return zyl_string_new_from_cursor(allocator, override_name);
  }
  return zyl_string_new_from_c_str(allocator, "default");
}
