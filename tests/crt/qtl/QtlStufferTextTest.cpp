#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "QtlTestSupport.h"
#include "TestEnv.h"
#include "stuffer/qtl_stuffer.h"

namespace {

class QtlStufferText : public ::testing::Test {
 protected:
  void SetUp() override { qtl_test::InitQtl(); }
  void TearDown() override {
    for (auto* s : owned_) qtl_stuffer_free(s);
    for (auto* s : owned_) delete s;
  }
  qtl_stuffer* From(const std::string& text) {
    auto* s = new qtl_stuffer{};
    owned_.push_back(s);
    EXPECT_EQ(qtl_stuffer_alloc_ro_from_string(s, text.c_str()), 0);
    return s;
  }
  qtl_stuffer* Growable() {
    auto* s = new qtl_stuffer{};
    owned_.push_back(s);
    EXPECT_EQ(qtl_stuffer_growable_alloc(s, 0), 0);
    return s;
  }
  static std::string Written(const qtl_stuffer* s) {
    return std::string(reinterpret_cast<const char*>(s->blob.data) + s->read_cursor, s->write_cursor - s->read_cursor);
  }
  std::vector<qtl_stuffer*> owned_;
};

TEST_F(QtlStufferText, Scanning) {
  qtl_stuffer* s = From("-x");
  uint32_t skipped = 9;
  EXPECT_QTL_ERROR(qtl_stuffer_skip_expected_char(s, '-', 2, 5, &skipped), QTL_ERR_STUFFER_NOT_FOUND);
  EXPECT_EQ(s->read_cursor, 1u);
  EXPECT_QTL_ERROR(qtl_stuffer_skip_expected_char(s, 'x', 3, 2, nullptr), QTL_ERR_SAFETY);
  EXPECT_EQ(s->read_cursor, 1u);

  s = From(" \t\r\n\vab");
  EXPECT_QTL_OK(qtl_stuffer_skip_whitespace(s, &skipped));
  EXPECT_EQ(skipped, 4u);  // vertical tab is not white space here
  uint8_t c = 0;
  EXPECT_QTL_OK(qtl_stuffer_peek_char(s, &c));
  EXPECT_EQ(c, '\v');
  EXPECT_EQ(s->read_cursor, 4u);

  s = From("hello world");
  EXPECT_QTL_ERROR(qtl_stuffer_read_expected_str(s, "help"), QTL_ERR_STUFFER_NOT_FOUND);
  EXPECT_QTL_ERROR(qtl_stuffer_read_expected_str(s, "hello world!"), QTL_ERR_STUFFER_OUT_OF_DATA);
  EXPECT_QTL_ERROR(qtl_stuffer_read_expected_str(s, nullptr), QTL_ERR_NULL);
  EXPECT_QTL_OK(qtl_stuffer_read_expected_str(s, ""));
  EXPECT_QTL_OK(qtl_stuffer_peek_check_for_str(s, "hello"));
  EXPECT_EQ(s->read_cursor, 0u);
  EXPECT_QTL_OK(qtl_stuffer_read_expected_str(s, "hello"));
  EXPECT_QTL_OK(qtl_stuffer_skip_to_char(s, 'r'));
  EXPECT_EQ(Written(s), "rld");
  EXPECT_QTL_OK(qtl_stuffer_skip_to_char(s, 'q'));
  EXPECT_TRUE(qtl_stuffer_is_consumed(s));

  s = From("aababcabcd");
  EXPECT_QTL_OK(qtl_stuffer_skip_read_until(s, "abc"));
  EXPECT_EQ(Written(s), "abcd");
  // A target whose first character never comes runs out of data.
  EXPECT_QTL_ERROR(qtl_stuffer_skip_read_until(s, "xyz"), QTL_ERR_STUFFER_OUT_OF_DATA);
  s = From("ab");
  EXPECT_QTL_OK(qtl_stuffer_skip_read_until(s, "abc"));
  EXPECT_EQ(s->read_cursor, 0u);
}

TEST_F(QtlStufferText, TokensAndLines) {
  qtl_stuffer* s = From("ab\r\ncd");
  qtl_stuffer* line = Growable();
  EXPECT_QTL_OK(qtl_stuffer_read_line(s, line));
  EXPECT_EQ(Written(line), "ab");
  EXPECT_EQ(Written(s), "cd");
  qtl_stuffer* line2 = Growable();
  EXPECT_QTL_OK(qtl_stuffer_read_line(s, line2));
  EXPECT_EQ(Written(line2), "cd");
  qtl_stuffer* t = From("k=v=w");
  qtl_stuffer* tok = Growable();
  EXPECT_QTL_OK(qtl_stuffer_read_token(t, tok, '='));
  EXPECT_EQ(Written(tok), "k");
  EXPECT_EQ(Written(t), "v=w");

  uint8_t raw[3] = {'x', 'y', 'z'};
  qtl_stuffer ro{};
  EXPECT_QTL_OK(qtl_stuffer_init_ro_from_string(&ro, raw, 3));
  EXPECT_EQ(qtl_stuffer_data_available(&ro), 3u);
  EXPECT_QTL_ERROR(qtl_stuffer_init_ro_from_string(&ro, nullptr, 0), QTL_ERR_NULL);
  qtl_stuffer* fixed = From("abc");
  EXPECT_EQ(fixed->blob.size, 4u);
  EXPECT_QTL_ERROR(qtl_stuffer_write_uint16(fixed, 1), QTL_ERR_STUFFER_IS_FULL);
}

TEST_F(QtlStufferText, Base64Groups) {
  struct Case {
    const char* in;
    bool ok;
    const char* out;
    const char* left;
  } cases[] = {
      {"TWE=", true, "Ma", ""},     {"TQ==", true, "M", ""},      {"TR==", false, "", ""},
      {"TWE=TWFu", true, "Ma", "TWFu"}, {"TWFuTQ", true, "Man", "TQ"}, {"*AAA", false, "", "*AAA"},
      {"A*AA", false, "", ""},      {"TWF=", false, "", ""},      {"=AAA", false, "", ""},
      {"TWFu", true, "Man", ""},    {"TQ=A", false, "", ""},
  };
  for (const Case& c : cases) {
    qtl_stuffer* in = From(c.in);
    qtl_stuffer* out = Growable();
    int rc = qtl_stuffer_read_base64(in, out);
    EXPECT_EQ(rc == 0, c.ok) << c.in;
    if (!c.ok) { EXPECT_EQ(qtl_errno, QTL_ERR_INVALID_BASE64) << c.in; }
    EXPECT_EQ(Written(out), c.out) << c.in;
    EXPECT_EQ(Written(in), c.left) << c.in;
  }
  qtl_stuffer* in = From("Ma");
  qtl_stuffer* out = Growable();
  EXPECT_QTL_OK(qtl_stuffer_write_base64(out, in));
  EXPECT_EQ(Written(out), "TWE=");
  qtl_stuffer* empty = From("");
  qtl_stuffer* out2 = Growable();
  EXPECT_QTL_OK(qtl_stuffer_write_base64(out2, empty));
  EXPECT_EQ(out2->write_cursor, 0u);
  EXPECT_TRUE(qtl_is_base64_char('='));
  EXPECT_FALSE(qtl_is_base64_char('-'));
}

TEST_F(QtlStufferText, Base64AgreesWithPython) {
  std::string dir = plenth_test::MakeTempDir("b64");
  std::vector<uint8_t> all = qtl_test::Pattern(300, 64);
  std::ofstream(dir + "/data.bin", std::ios::binary).write(reinterpret_cast<const char*>(all.data()), 300);
  std::string out;
  ASSERT_EQ(plenth_test::RunCommand("python3 -c \"import base64\nd=open('" + dir +
                                        "/data.bin','rb').read()\nfor n in range(301): print(base64.b64encode(d[:n]).decode() or '-')\"",
                                    &out),
            0);
  std::istringstream lines(out);
  for (uint32_t n = 0; n <= 300; ++n) {
    std::string want;
    std::getline(lines, want);
    if (want == "-") want.clear();
    qtl_stuffer in{}, enc{}, dec{};
    ASSERT_EQ(qtl_stuffer_growable_alloc(&in, 0), 0);
    ASSERT_EQ(qtl_stuffer_growable_alloc(&enc, 0), 0);
    ASSERT_EQ(qtl_stuffer_growable_alloc(&dec, 0), 0);
    ASSERT_EQ(qtl_stuffer_write_bytes(&in, all.data(), n), 0);
    EXPECT_QTL_OK(qtl_stuffer_write_base64(&enc, &in));
    EXPECT_EQ(Written(&enc), want) << n;
    EXPECT_QTL_OK(qtl_stuffer_read_base64(&enc, &dec));
    EXPECT_EQ(dec.write_cursor, n);
    EXPECT_EQ(n == 0 || std::memcmp(dec.blob.data, all.data(), n) == 0, true) << n;
    qtl_stuffer_free(&in);
    qtl_stuffer_free(&enc);
    qtl_stuffer_free(&dec);
  }
}

TEST_F(QtlStufferText, PemEdgeCases) {
  qtl_stuffer* pem = From("-----BEGIN CERTIFICATE-----\nTWFu\n-----END CERTIFICATE-----\n");
  qtl_stuffer* der = Growable();
  EXPECT_QTL_OK(qtl_stuffer_certificate_from_pem(pem, der));
  EXPECT_EQ(Written(der), "Man");

  pem = From("junk before -----BEGIN CERTIFICATE-----\nTWFu\n-----END CERTIFICATE----------BEGIN CERTIFICATE-----\r\n"
             "TWE=\r\n-----END CERTIFICATE-----");
  der = Growable();
  EXPECT_QTL_OK(qtl_stuffer_certificate_from_pem(pem, der));
  EXPECT_QTL_OK(qtl_stuffer_certificate_from_pem(pem, der));
  EXPECT_EQ(Written(der), "ManMa");

  pem = From(std::string(65, '-') + "BEGIN CERTIFICATE-----\nTWFu\n-----END CERTIFICATE-----\n");
  EXPECT_QTL_ERROR(qtl_stuffer_certificate_from_pem(pem, Growable()), QTL_ERR_STUFFER_NOT_FOUND);
  pem = From("-----BEGIN CERTIFICATE-----\nTWFu\n");
  EXPECT_QTL_ERROR(qtl_stuffer_certificate_from_pem(pem, Growable()), QTL_ERR_STUFFER_OUT_OF_DATA);
  pem = From("-----BEGIN CERTIFICATE-----\nTWFu\n-----END PRIVATE KEY-----\n");
  EXPECT_QTL_ERROR(qtl_stuffer_certificate_from_pem(pem, Growable()), QTL_ERR_STUFFER_NOT_FOUND);
  pem = From("-----BEGIN ENCRYPTED PRIVATE KEY-----\nTWFu\n-----END ENCRYPTED PRIVATE KEY-----\n");
  EXPECT_NE(qtl_stuffer_private_key_from_pem(pem, Growable()), 0);
  EXPECT_QTL_ERROR(qtl_stuffer_data_from_pem(From("x"), Growable(), nullptr), QTL_ERR_NULL);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// PEM objects written by the openssl command decode to its DER form.
TEST_F(QtlStufferText, PemFromOpensslMatchesItsDer) {
  std::string d = plenth_test::MakeTempDir("pem");
  std::string cmds =
      "cd " + d + " && "
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout pkcs8.pem -out cert.pem -subj /CN=qtl -days 1 && "
      "openssl x509 -in cert.pem -outform DER -out cert.der && "
      "openssl pkcs8 -topk8 -nocrypt -in pkcs8.pem -outform DER -out pkcs8.der && "
      "openssl rsa -in pkcs8.pem -traditional -out rsa.pem && "
      "openssl rsa -in pkcs8.pem -traditional -outform DER -out rsa.der && "
      "openssl ecparam -name prime256v1 -genkey -out ec.pem && "
      "openssl ec -in ec.pem -outform DER -out ec.der && "
      "openssl ec -in ec.pem -out ec_only.pem && "
      "openssl genpkey -genparam -algorithm DH -pkeyopt group:ffdhe2048 -out dh.pem && "
      "openssl dhparam -in dh.pem -outform DER -out dh.der && "
      "cat cert.pem cert.pem > chain.pem";
  std::string log;
  ASSERT_EQ(plenth_test::RunCommand("(" + cmds + ") 2>&1", &log), 0) << log;
  ASSERT_NE(ReadFile(d + "/ec.pem").find("EC PARAMETERS"), std::string::npos);

  struct Case {
    const char* pem;
    const char* der;
    int kind;  // 0 certificate, 1 private key, 2 DH parameters
  } cases[] = {{"cert.pem", "cert.der", 0}, {"pkcs8.pem", "pkcs8.der", 1}, {"rsa.pem", "rsa.der", 1},
               {"ec.pem", "ec.der", 1},     {"ec_only.pem", "ec.der", 1},  {"dh.pem", "dh.der", 2}};
  for (const Case& c : cases) {
    qtl_stuffer* pem = From(ReadFile(d + "/" + c.pem));
    qtl_stuffer* der = Growable();
    int rc = c.kind == 0   ? qtl_stuffer_certificate_from_pem(pem, der)
             : c.kind == 1 ? qtl_stuffer_private_key_from_pem(pem, der)
                           : qtl_stuffer_dhparams_from_pem(pem, der);
    EXPECT_EQ(rc, 0) << c.pem << ": " << qtl_strerror_name(qtl_errno);
    std::string want = ReadFile(d + "/" + c.der);
    ASSERT_FALSE(want.empty()) << c.der;
    EXPECT_TRUE(Written(der) == want) << c.pem << " gave " << der->write_cursor << " bytes, want " << want.size();
  }
  qtl_stuffer* chain = From(ReadFile(d + "/chain.pem"));
  qtl_stuffer* der = Growable();
  EXPECT_QTL_OK(qtl_stuffer_certificate_from_pem(chain, der));
  EXPECT_QTL_OK(qtl_stuffer_certificate_from_pem(chain, der));
  std::string one = ReadFile(d + "/cert.der");
  EXPECT_TRUE(Written(der) == one + one);
  EXPECT_NE(qtl_stuffer_certificate_from_pem(chain, der), 0);
}

}  // namespace
