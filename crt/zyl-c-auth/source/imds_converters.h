// The metadata client's reply converters: each calls its callback once with
// the converted reply (or what could be read of it) and the resource's error.
#pragma once

#include "zyl/auth/imds_types.h"

void zyl_imds_convert_line_list(struct zyl_allocator* allocator, const struct zyl_byte_buf* resource, int error_code,
                                zyl_imds_client_on_get_array_callback_fn* callback, void* user_data);
void zyl_imds_convert_credentials(struct zyl_allocator* allocator, const struct zyl_byte_buf* resource,
                                  int error_code, zyl_imds_client_on_get_credentials_callback_fn* callback,
                                  void* user_data);
void zyl_imds_convert_iam_profile(struct zyl_allocator* allocator, const struct zyl_byte_buf* resource,
                                  int error_code, zyl_imds_client_on_get_iam_profile_callback_fn* callback,
                                  void* user_data);
void zyl_imds_convert_instance_info(struct zyl_allocator* allocator, const struct zyl_byte_buf* resource,
                                    int error_code, zyl_imds_client_on_get_instance_info_callback_fn* callback,
                                    void* user_data);
