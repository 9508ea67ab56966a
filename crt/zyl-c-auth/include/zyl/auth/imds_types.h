// Parsed replies of the instance-metadata service. Cursors point into the
// reply and live only during the callback that receives them.
#pragma once

#include "zyl/common/array_list.h"
#include "zyl/common/byte_buf.h"
#include "zyl/common/date_time.h"

// Defines what a metadata query hands back: two plain structs for the replies that have several
// fields, and a callback type for each kind of result. Each callback takes a const pointer to its
// result, an error code and the caller's user data, so one function shape reports both outcomes.
// Copying a struct copies the cursors' pointers and lengths but not the text, so a receiver that
// wants to keep a field has to copy its bytes before it returns.
struct zyl_credentials;

struct zyl_imds_iam_profile {
  struct zyl_date_time last_updated;
  struct zyl_byte_cursor instance_profile_qrn;
  struct zyl_byte_cursor instance_profile_id;
};

struct zyl_imds_instance_info {
  struct zyl_array_list marketplace_product_codes;  // of zyl_byte_cursor
  struct zyl_byte_cursor availability_zone;
  struct zyl_byte_cursor private_ip;
  struct zyl_byte_cursor version;
  struct zyl_byte_cursor instance_id;
  struct zyl_array_list billing_products;  // of zyl_byte_cursor
  struct zyl_byte_cursor instance_type;
  struct zyl_byte_cursor account_id;
  struct zyl_byte_cursor image_id;
  struct zyl_date_time pending_time;
  struct zyl_byte_cursor architecture;
  struct zyl_byte_cursor kernel_id;
  struct zyl_byte_cursor ramdisk_id;
  struct zyl_byte_cursor region;
};

typedef void(zyl_imds_client_on_get_resource_callback_fn)(const struct zyl_byte_buf* resource, int error_code,
                                                           void* user_data);
// The element type is not visible in this signature, so the receiver has to know what the query it
// started puts in the list.
typedef void(zyl_imds_client_on_get_array_callback_fn)(const struct zyl_array_list* array, int error_code,
                                                        void* user_data);
typedef void(zyl_imds_client_on_get_credentials_callback_fn)(const struct zyl_credentials* credentials,
                                                              int error_code, void* user_data);
typedef void(zyl_imds_client_on_get_iam_profile_callback_fn)(const struct zyl_imds_iam_profile* iam_profile_info,
                                                              int error_code, void* user_data);
typedef void(zyl_imds_client_on_get_instance_info_callback_fn)(const struct zyl_imds_instance_info* instance_info,
                                                                int error_code, void* user_data);
