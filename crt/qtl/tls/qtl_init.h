// Library start-up and clean-up.
#pragma once

#include <cstdint>

int qtl_init();
int qtl_cleanup();
int qtl_disable_atexit();
unsigned long qtl_get_openssl_version();
bool qtl_is_initialized();
