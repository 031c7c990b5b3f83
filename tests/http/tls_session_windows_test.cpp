// The judgement of a server certificate on Windows where it is ours rather than the system's:
// the CA file's PEM, the name match, and the verdict drawn from what crypt32 reports.
// The sessions themselves meet real servers in https_peers_test.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tls/tls_certificate_windows.h"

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

TEST(CAFilePem, UnreadableOrNotCertificatesRefused) {
  const std::string dir = ::testing::TempDir();
  const std::string garbage = dir + "tarvo-tls-garbage.pem", empty = dir + "tarvo-tls-empty.pem";
  std::ofstream(garbage, std::ios::binary) << kBegin << "AQIDBA==\n" << kEnd;  // Base64, but no certificate
  std::ofstream(empty, std::ios::binary) << "";
  for (const std::string& file : {dir + "tarvo-tls-none.pem", garbage, empty}) {
    SCOPED_TRACE(file);
    try {
      ReadCAFile(file);
      ADD_FAILURE() << "accepted";
    } catch (const ETlsError& e) {
      EXPECT_NE(e.Message().find("cannot be read"), std::string::npos) << e.Message();
    }
  }
  std::remove(garbage.c_str());
  std::remove(empty.c_str());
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

TEST(CertificateVerdict, EachFaultNamedOnce) {
  constexpr DWORD kUnknownRevocation = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
  struct Case {
    const char* what;
    TCertificateFacts facts;
    std::optional<TTlsCertificateProblem> problem;
  } cases[] = {
      {"clean", {}, std::nullopt},
      {"revocation not checkable", {kUnknownRevocation, false, false, false, false, true, CERT_E_REVOCATION_FAILURE},
       std::nullopt},
      {"unknown root", {CERT_TRUST_IS_UNTRUSTED_ROOT, false, false, false, false, true, CERT_E_UNTRUSTEDROOT},
       tcpUntrusted},
      {"missing issuer", {CERT_TRUST_IS_PARTIAL_CHAIN, false, false, false, false, true, CERT_E_CHAINING}, tcpUntrusted},
      {"self-signed", {CERT_TRUST_IS_UNTRUSTED_ROOT, false, false, true, false, true, 0}, tcpSelfSigned},
      {"root of the CA file",
       {CERT_TRUST_IS_UNTRUSTED_ROOT | kUnknownRevocation, true, true, false, false, true, CERT_E_UNTRUSTEDROOT},
       std::nullopt},
      {"system root where the CA file rules", {0, true, false, false, false, true, 0}, tcpUntrusted},
      {"policy blind, chain says unknown root", {CERT_TRUST_IS_UNTRUSTED_ROOT, false, false, false, false, true, 0},
       tcpUntrusted},
      {"CA file root, other name", {CERT_TRUST_IS_UNTRUSTED_ROOT, true, true, false, false, false, 0}, tcpNameMismatch},
      {"policy on the name", {0, false, false, false, false, true, CERT_E_CN_NO_MATCH}, tcpNameMismatch},
      {"CA file root, expired", {CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_NOT_TIME_VALID, true, true, false, false,
                                 true, 0},
       tcpExpired},
      {"not yet valid", {CERT_TRUST_IS_NOT_TIME_VALID, false, false, false, true, true, CERT_E_EXPIRED}, tcpNotYetValid},
      {"revoked", {CERT_TRUST_IS_REVOKED, false, false, false, false, true, CRYPT_E_REVOKED}, tcpRevoked},
      {"bad signature", {CERT_TRUST_IS_NOT_SIGNATURE_VALID, false, false, false, false, true, TRUST_E_CERT_SIGNATURE},
       tcpOther},
      {"wrong usage by the policy alone", {0, false, false, false, false, true, CERT_E_WRONG_USAGE}, tcpOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CertificateProblem(c.facts), c.problem);
  }
}

}  // namespace
