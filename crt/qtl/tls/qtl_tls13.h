// Library-wide TLS 1.3 switches.
#pragma once

#include <cstdint>

extern bool qtl_use_default_tls13_config_flag;
extern uint8_t qtl_highest_protocol_version;

bool qtl_use_default_tls13_config();
bool qtl_is_tls13_fully_supported();
int qtl_enable_tls13();
int qtl_disable_tls13();
int qtl_reset_tls13();
bool qtl_is_valid_tls13_cipher(const uint8_t version[2]);
struct qtl_connection;
// TLS 1.3 over TCP: the client sends a session id and both sides send CCS.
bool qtl_is_middlebox_compat_enabled(qtl_connection* conn);
