// The parts of a certificate check that are ours on Windows, tested on every system: the
// certificates of a PEM file, decoded strictly, and the names matched as OpenSSL matches them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tls/certificate_text.h"

using namespace tarvo::tls;

namespace {

constexpr const char* kBegin = "-----BEGIN CERTIFICATE-----\n";
constexpr const char* kEnd = "-----END CERTIFICATE-----\n";

TEST(CAFilePem, BlocksDecodedStrictly) {
  using Certificates = std::vector<TDerCertificate>;
  struct Case {
    std::string text;
    std::optional<Certificates> expected;
  } cases[] = {
      {std::string(kBegin) + "AQID\n" + kEnd, Certificates{{1, 2, 3}}},
      {"bundle of two\r\n" + std::string(kBegin) + "AQ\r\nID\r\n" + kEnd + "between\n" + kBegin + "AQI=\n" + kEnd,
       Certificates{{1, 2, 3}, {1, 2}}},
      {"-----BEGIN PRIVATE KEY-----\n!!!\n-----END PRIVATE KEY-----\n" + std::string(kBegin) + "AQ==\n" + kEnd,
       Certificates{{1}}},
      {"no blocks at all\n", Certificates{}},
      {std::string(kBegin) + "AQID\n", std::nullopt},                                   // no end
      {std::string(kBegin) + "AQID\n-----END X509 CRL-----\n", std::nullopt},           // another end
      {std::string(kBegin) + "AQ*D\n" + kEnd, std::nullopt},                            // not Base64
      {std::string(kBegin) + "AQ==AQID\n" + kEnd, std::nullopt},                        // data after padding
      {std::string(kBegin) + "A===\n" + kEnd, std::nullopt},                            // too much padding
      {std::string(kBegin) + "AQI\n" + kEnd, std::nullopt},                             // cut quantum
      {std::string(kBegin) + kEnd, std::nullopt},                                       // empty
      {"-----BEGIN CERTIFICATE", std::nullopt},                                         // cut header
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParsePemCertificates(c.text), c.expected);
  }
}

TEST(CertificateName, MatchedAsOpenSSLMatchesIt) {
  const std::vector<std::uint8_t> loopback{127, 0, 0, 1};
  const std::vector<std::uint8_t> loopback6{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  struct Case {
    TCertificateNames names;
    const char* host;
    bool matches;
  } cases[] = {
      {{{"localhost"}, {}, {}}, "localhost", true},
      {{{"LocalHost"}, {}, {}}, "localhost.", true},
      {{{"*.example.com"}, {}, {}}, "a.example.com", true},
      {{{"*.example.com"}, {}, {}}, "a.b.example.com", false},  // one label only
      {{{"*.example.com"}, {}, {}}, "example.com", false},
      {{{"*.com"}, {}, {}}, "example.com", false},           // a whole domain
      {{{"f*.example.com"}, {}, {}}, "foo.example.com", false},  // partial wildcard
      {{{"other.example"}, {}, {"host.example"}}, "host.example", false},  // DNS entries rule out the CN
      {{{}, {}, {"host.example"}}, "host.example", true},
      {{{}, {loopback}, {}}, "127.0.0.1", true},
      {{{"127.0.0.1"}, {}, {"127.0.0.1"}}, "127.0.0.1", false},  // an address needs an address entry
      {{{}, {loopback}, {}}, "127.0.0.2", false},
      {{{}, {loopback6}, {}}, "::1", true},
      {{{}, {loopback}, {}}, "::1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(NameMatches(c.names, c.host), c.matches);
  }
}

}  // namespace
