// Which network provider the default chain puts third, from the environment.
#pragma once

#include "zyl/common/byte_buf.h"

struct zyl_allocator;
struct zyl_string;

// The container endpoint's fixed link-local host and the metadata service's address.
#define ZYL_CONTAINER_CREDENTIALS_HOST "169.254.42.2"
#define ZYL_IMDS_HOST "169.254.42.254"

enum zyl_chain_network_source { ZYL_CHAIN_SOURCE_NONE, ZYL_CHAIN_SOURCE_CONTAINER, ZYL_CHAIN_SOURCE_IMDS };

struct zyl_chain_source_choice {
  enum zyl_chain_network_source source;
  // Container only; owned, freed by zyl_chain_source_choice_clean_up.
  struct zyl_string* host;
  struct zyl_string* path_and_query;
  bool use_tls;
};

// Null strings are unset variables. A plain-http full URI may carry the
// authorization token only to a loopback host or the fixed container host.
int zyl_chain_choose_network_source(struct zyl_allocator* allocator, const struct zyl_string* relative_uri,
                                    const struct zyl_string* full_uri, const struct zyl_string* metadata_disabled,
                                    struct zyl_chain_source_choice* choice);
void zyl_chain_source_choice_clean_up(struct zyl_chain_source_choice* choice);
