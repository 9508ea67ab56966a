// Auth and storage-transfer start-up: registration and its undoing, nesting,
// the compute-platform lookup and the JSON allocation hooks.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <string>

#include "TestAllocator.h"
#include "zyl/auth/auth.h"
#include "zyl/common/logging.h"
#include "zyl/http/http.h"
#include "zyl/vesk/vesk.h"

namespace {

// Looking up an unregistered code yields this fixed text, so comparing names tells whether a
// code's block is registered.
bool CodeKnown(int code) { return std::string(zyl_error_name(code)) != "Unknown Error Code"; }

bool SubjectKnown(zyl_log_subject_t subject) { return std::string(zyl_log_subject_name(subject)) != "Unknown"; }

// Walks the whole range, both ends included, so it also catches a half-registered table. With
// false, every code and subject in it must be unknown.
void ExpectAuthRegistered(bool registered) {
  for (int code = ZYL_AUTH_PROFILE_PARSE_RECOVERABLE_ERROR; code <= ZYL_AUTH_SIGV4A_SIGNATURE_VALIDATION_FAILURE;
       ++code) {
    EXPECT_EQ(registered, CodeKnown(code)) << code;
  }
  for (zyl_log_subject_t s = ZYL_LS_AUTH_GENERAL; s <= ZYL_LS_AUTH_SIGNING; ++s) {
    EXPECT_EQ(registered, SubjectKnown(s)) << s;
  }
}

void ExpectVeskRegistered(bool registered) {
  for (int code = ZYL_ERROR_VESK_MISSING_CONTENT_RANGE_HEADER; code <= ZYL_ERROR_VESK_MULTIRANGE_HEADER_UNSUPPORTED;
       ++code) {
    EXPECT_EQ(registered, CodeKnown(code)) << code;
  }
  for (zyl_log_subject_t s = ZYL_LS_VESK_GENERAL; s <= ZYL_LS_VESK_ENDPOINT; ++s) {
    EXPECT_EQ(registered, SubjectKnown(s)) << s;
  }
}

TEST(AuthLibraryTest, AuthStartUpRegistersBlockAndSubjectsAndCleanUpRemovesThem) {
  // Brings the library to a known state whatever ran before in this process. It also means that
  // cleaning up a library that isn't started must do nothing.
  zyl_auth_library_clean_up();
  ExpectAuthRegistered(false);
  zyl_auth_library_init(nullptr);
  // A repeated start is not counted: the single clean-up further down must unregister everything.
  zyl_auth_library_init(nullptr);
  ExpectAuthRegistered(true);
  EXPECT_EQ(0x1804, ZYL_AUTH_SIGNING_NO_CREDENTIALS);
  EXPECT_EQ(0x1817, ZYL_AUTH_SIGV4A_SIGNATURE_VALIDATION_FAILURE);
  EXPECT_STREQ("Attempt to sign an http request without credentials", zyl_error_str(0x1804));
  EXPECT_STREQ("zyl-authlib", zyl_error_lib_name(0x1816));
  EXPECT_STREQ("zyl-authlib: ZYL_AUTH_CANONICAL_REQUEST_MISMATCH, Expected canonical request did not match the "
               "computed canonical request",
               zyl_error_debug_str(0x1816));
  EXPECT_STREQ("AuthSigning", zyl_log_subject_name(0x1803));
  EXPECT_STREQ("AuthCredentialsProvider", zyl_log_subject_name(0x1802));
  // 0x1817 is the last code of the block, so the one after it must stay unknown.
  EXPECT_FALSE(CodeKnown(0x1818));
  // The HTTP library came up beneath it.
  EXPECT_TRUE(CodeKnown(ZYL_ERROR_HTTP_UNKNOWN));

  zyl_auth_library_clean_up();
  ExpectAuthRegistered(false);
  zyl_auth_library_clean_up();
  ExpectAuthRegistered(false);
}

TEST(AuthLibraryTest, StorageTransferStartUpNestsOverAuthAndFirstCleanUpTearsBothDown) {
  zyl_auth_library_clean_up();
  EXPECT_EQ(0, zyl_vesk_library_init(nullptr));
  // As with auth, two starts are undone by one clean-up. This start brings auth up as well, and
  // the clean-up takes it down again.
  EXPECT_EQ(0, zyl_vesk_library_init(nullptr));
  ExpectVeskRegistered(true);
  ExpectAuthRegistered(true);
  EXPECT_STREQ("Range header specifies multiple ranges which is unsupported", zyl_error_str(0x380d));
  EXPECT_STREQ("zyl-vesklib", zyl_error_lib_name(0x3800));
  EXPECT_STREQ("VeskEndpoint", zyl_log_subject_name(0x3805));

  // The mixed case is deliberate: the lookup ignores case.
  const zyl_vesk_compute_platform_info* info =
      zyl_vesk_get_compute_platform_info_for_instance_type(zyl_byte_cursor_from_c_str("NX5.24XLarge"));
  ASSERT_NE(nullptr, info);
  EXPECT_EQ(100, info->max_throughput_gbps);
  EXPECT_EQ(2u, info->cpu_group_info_array_length);
  // One character short of a known type finds nothing, so the match is on the full name and not on
  // a prefix. An empty name finds nothing either.
  EXPECT_EQ(nullptr, zyl_vesk_get_compute_platform_info_for_instance_type(zyl_byte_cursor_from_c_str("nx5.24xlarg")));
  EXPECT_EQ(nullptr, zyl_vesk_get_compute_platform_info_for_instance_type(zyl_byte_cursor_from_c_str("")));

  zyl_vesk_library_clean_up();
  ExpectVeskRegistered(false);
  ExpectAuthRegistered(false);
  // A name that matched before now gives null, because the table goes away with the library.
  EXPECT_EQ(nullptr, zyl_vesk_get_compute_platform_info_for_instance_type(zyl_byte_cursor_from_c_str("nx5.24xlarge")));
  zyl_vesk_library_clean_up();
  ExpectVeskRegistered(false);
}

TEST(AuthLibraryTest, JsonParsedAfterStartUpAllocatesThroughTheLibraryAllocatorUntilCleanUp) {
  zyl_auth_library_clean_up();
  crt_test::FailingAllocator counting;
  zyl_auth_library_init(&counting.base);
  EXPECT_EQ(&counting.base, zyl_auth_library_allocator());
  // Taken after start-up, so the library's own allocations don't count towards the parse.
  size_t before = counting.acquires;
  cJSON* doc = cJSON_Parse(R"({"AccessKeyId":"a","List":[1,2,3]})");
  ASSERT_NE(nullptr, doc);
  EXPECT_GT(counting.acquires, before);
  size_t live_with_doc = counting.live;
  cJSON_Delete(doc);
  // The drop in live blocks shows that freeing goes through the library's allocator too, not just
  // allocation.
  EXPECT_LT(counting.live, live_with_doc);
  zyl_auth_library_clean_up();

  // Default hooks are back: nothing more goes through the gone allocator.
  size_t after_clean_up = counting.acquires;
  doc = cJSON_Parse("[1]");
  ASSERT_NE(nullptr, doc);
  cJSON_Delete(doc);
  EXPECT_EQ(after_clean_up, counting.acquires);
  // The HTTP and crypto libraries below were started with the same allocator
  // and are down again, so a default start-up works afterwards.
  zyl_auth_library_init(nullptr);
  // Starting with null selects the default allocator, and nothing of the counting one is left
  // behind.
  EXPECT_EQ(zyl_default_allocator(), zyl_auth_library_allocator());
  zyl_auth_library_clean_up();
}

}  // namespace
