// Pre-shared keys of a connection: the records that creation, wipe and
// release of a connection look after.
#pragma once

#include <cstdint>

#include "crypto/qtl_hmac.h"
#include "crypto/qtl_tls13_key_schedule.h"
#include "utils/qtl_array.h"
#include "utils/qtl_blob.h"

struct qtl_cipher_suite;

enum qtl_psk_key_exchange_mode { QTL_PSK_KE_UNKNOWN = 0, QTL_PSK_KE = 1, QTL_PSK_DHE_KE = 2 };

struct qtl_early_data_config {
  uint32_t max_early_data_size;
  uint8_t protocol_version;
  const qtl_cipher_suite* cipher_suite;
  qtl_blob application_protocol;
  qtl_blob context;
};

struct qtl_psk {
  qtl_psk_type type;
  qtl_blob identity;
  qtl_blob secret;
  qtl_hmac_algorithm hmac_alg;
  uint32_t ticket_age_add;
  uint64_t ticket_issue_time;
  qtl_blob early_secret;
  qtl_early_data_config early_data_config;
  uint64_t keying_material_expiration;
};

struct qtl_psk_parameters {
  qtl_psk_type type;
  qtl_array psk_list;  // of qtl_psk, by value
  uint16_t binder_list_size;
  uint16_t chosen_psk_wire_index;
  qtl_psk* chosen_psk;
  qtl_psk_key_exchange_mode psk_ke_mode;
};

qtl_result qtl_psk_init(qtl_psk* psk, qtl_psk_type type);
qtl_result qtl_psk_wipe(qtl_psk* psk);
qtl_result qtl_psk_parameters_init(qtl_psk_parameters* params);
qtl_result qtl_psk_parameters_wipe(qtl_psk_parameters* params);
// Frees the secret and early secret of every key in the list.
qtl_result qtl_psk_parameters_wipe_secrets(qtl_psk_parameters* params);
