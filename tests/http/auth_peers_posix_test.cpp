// Authentication against the servers and proxies users meet, each started here on
// 127.0.0.1 with a private configuration: lighttpd's mod_auth with Digest "SHA-256|MD5"
// (two challenges, SHA-256 first) and SHA-256 alone; squid asking for proxy credentials
// through its digest, basic and NTLM helpers, for proxied requests and for a CONNECT
// tunnel. For every case curl answers the same peer, and both must agree on the outcome.
// Linux only: the peers are Debian programs started as Linux processes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "http/auth_digest.h"
#include "http/auth_registry.h"
#include "http/http_client.h"
#include "http/http_exception.h"
#include "../common/read_file.h"
#include "auth_attempt.h"
#include "real_peers.h"

using namespace tarvo::http;
using namespace tarvo::http::testing;

namespace {

// curl's verdict: true when it fetched the page (-f: an error status fails).
bool CurlSucceeds(const std::string& arguments) {
  const std::string curl = FindProgram("curl");
  return std::system((curl + " -s -f -o /dev/null " + arguments).c_str()) == 0;
}

std::unique_ptr<TPortPeer> StartLighttpd(const TTempDir& dir) {
  const std::string& d = dir.Text();
  dir.WriteFile("htdocs/both/x.txt", "granted\n");
  dir.WriteFile("htdocs/sha/x.txt", "granted\n");
  dir.WriteFile("htdocs/open.txt", "open\n");
  // The plain backend keeps the password, so the server can answer every algorithm.
  dir.WriteFile("users", "Mufasa:Circle Of Life\nJ\xC3\xA4s\xC3\xB8n:Secret, or not?\nann:p@ss:w/rd%\n");
  auto configure = [&](int port) {
    dir.WriteFile("lighttpd.conf",
                  "server.document-root = \"" + d + "/htdocs\"\nserver.bind = \"127.0.0.1\"\n"
                  "server.port = " + std::to_string(port) + "\nserver.errorlog = \"" + d + "/error.log\"\n"
                  "server.modules = (\"mod_auth\", \"mod_authn_file\")\n"
                  // It answers wrong credentials a second late by default (against guessing).
                  "server.feature-flags = (\"auth.delay-invalid-creds\" => \"disable\")\n"
                  "auth.backend = \"plain\"\nauth.backend.plain.userfile = \"" + d + "/users\"\n"
                  "auth.require = (\n"
                  " \"/both/\" => (\"method\" => \"digest\", \"algorithm\" => \"SHA-256|MD5\", \"realm\" => \"arvo\","
                  " \"require\" => \"valid-user\"),\n"
                  " \"/sha/\" => (\"method\" => \"digest\", \"algorithm\" => \"SHA-256\", \"realm\" => \"arvo\","
                  " \"require\" => \"valid-user\"))\n");
  };
  return std::make_unique<TPortPeer>(std::vector<std::string>{"/usr/sbin/lighttpd", "-D", "-f", d + "/lighttpd.conf"},
                                     d + "/out.log", configure);
}

TEST(Lighttpd, DigestSHA256AsOfferedAlongsideMD5OrAlone) {
  if (!Executable("/usr/sbin/lighttpd") || FindProgram("curl").empty()) GTEST_SKIP() << "lighttpd or curl missing";
  TTempDir dir{TTempPlace::Shared};
  auto server = StartLighttpd(dir);
  ASSERT_TRUE(server->Ok()) << "lighttpd did not start";
  struct Case {
    const char* path;
    const char* user;
    const char* password;
    bool granted;
    const char* userInfo = nullptr;  // the credentials written into the URL instead
  } cases[] = {
      {"/both/x.txt", "Mufasa", "Circle Of Life", true},
      {"/sha/x.txt", "", "", true, "Mufasa:Circle%20Of%20Life"},
      {"/sha/x.txt", "", "", true, "ann:p%40ss%3Aw%2Frd%25"},  // percent-encoded, as it must be
      {"/sha/x.txt", "", "", false, "ann:p%40ss%3Aw%2Frd"},
      {"/sha/x.txt", "Mufasa", "Circle Of Life", true},
      {"/sha/x.txt", "J\xC3\xA4s\xC3\xB8n", "Secret, or not?", true},  // charset=UTF-8
      {"/both/x.txt", "Mufasa", "circle of life", false},
      {"/sha/x.txt", "Nobody", "Circle Of Life", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.user + ":" + c.password + (c.userInfo ? c.userInfo : ""));
    const std::string url = c.userInfo ? "http://" + std::string(c.userInfo) + "@127.0.0.1:" +
                                             std::to_string(server->Port()) + c.path
                                       : server->Base() + c.path;
    TNetHTTP http;
    const bool granted = GetGranted(http, url, c.user, c.password);
    EXPECT_EQ(granted, c.granted);
    if (granted) {
      auto* digest = dynamic_cast<TNetDigestAuthentication*>(http.Request().Authentication());
      ASSERT_NE(digest, nullptr);
      EXPECT_EQ(digest->Algorithm(), "SHA-256");  // the strongest offered, whatever the order
      EXPECT_EQ(http.AuthRetries(), 1);
      EXPECT_EQ(http.Get(url), "granted\n");  // the nonce again, with the next count
      EXPECT_EQ(http.AuthRetries(), 0);
      EXPECT_EQ(digest->NonceCount(), 3u);
    }
    const std::string credentials = c.userInfo ? "" : "-u '" + std::string(c.user) + ":" + c.password + "' ";
    EXPECT_EQ(CurlSucceeds("--digest " + credentials + "'" + url + "'"), c.granted)
        << "curl disagrees";
  }
}

// squid with its digest, basic and NTLM helpers (NTLM through the fake helper that
// accepts any Type 3), in front of lighttpd's open page; with persistent client connections,
// and without, where squid closes after every answer, its 407 included.
class Squid : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    if (!Executable("/usr/sbin/squid") || !Executable("/usr/lib/squid/digest_file_auth") ||
        !Executable("/usr/lib/squid/basic_ncsa_auth") || FindProgram("openssl").empty() || FindProgram("curl").empty())
      GTEST_SKIP() << "squid with its helpers, openssl or curl missing";
    if (!Executable("/usr/sbin/lighttpd")) GTEST_SKIP() << "lighttpd is not installed";
    FOrigin = StartLighttpd(FOriginDir);
    ASSERT_TRUE(FOrigin->Ok()) << "lighttpd did not start";
    const std::string& d = FDir.Text();
    // squid drops to its own user: it must read the files and write its logs here.
    ::chmod(d.c_str(), 0777);
    ASSERT_EQ(std::system(("printf 'arvo:%s\\n' \"$(openssl passwd -apr1 's3cret')\" > " + d + "/passwd").c_str()), 0);
    FDir.WriteFile("digest.pw", "arvo:s3cret\n");
    ::chmod((d + "/passwd").c_str(), 0644), ::chmod((d + "/digest.pw").c_str(), 0644);
    const std::string helpers = "/usr/lib/squid/";
    auto configure = [&](int port) {
      FDir.WriteFile("squid.conf",
                     "http_port 127.0.0.1:" + std::to_string(port) + "\npid_filename " + d + "/squid.pid\n"
                     "cache_log " + d + "/cache.log\naccess_log " + d + "/access.log\ncache_store_log none\n"
                     "coredump_dir " + d + "\ncache deny all\ncache_mem 8 MB\nshutdown_lifetime 0 seconds\n"
                     "visible_hostname localhost\npinger_enable off\n" +
                     std::string(GetParam() ? "" : "client_persistent_connections off\n") +
                     "auth_param digest program " + helpers + "digest_file_auth " + d + "/digest.pw\n"
                     "auth_param digest realm arvo\nauth_param digest children 1 startup=1 idle=1\n"
                     "auth_param basic program " + helpers + "basic_ncsa_auth " + d + "/passwd\n"
                     "auth_param basic realm arvo\nauth_param basic children 1 startup=1 idle=1\n"
                     "auth_param ntlm program " + helpers + "ntlm_fake_auth\n"
                     "auth_param ntlm children 1 startup=1 idle=1\n"
                     "acl authed proxy_auth REQUIRED\nhttp_access allow authed\nhttp_access deny all\n");
    };
    FProxy = std::make_unique<TPortPeer>(std::vector<std::string>{"/usr/sbin/squid", "-N", "-f", d + "/squid.conf"},
                                         d + "/out.log", configure, 10000);
    ASSERT_TRUE(FProxy->Ok()) << "squid did not start";
  }

  TTempDir FOriginDir{TTempPlace::Shared}, FDir{TTempPlace::Shared};
  std::unique_ptr<TPortPeer> FOrigin, FProxy;
};

TEST_P(Squid, ProxyCredentialsForEachSchemeProxiedAndTunnelled) {
  struct Case {
    const char* scheme;  // the one picked among squid's challenges (Digest comes first)
    const char* password;
    bool tunnel;
    bool granted;
  } cases[] = {
      {"Digest", "s3cret", false, true},  {"Digest", "s3cret", true, true},  {"Digest", "nope", false, false},
      {"Basic", "s3cret", false, true},   {"Basic", "nope", true, false},    {"NTLM", "anything", false, true},
      {"NTLM", "anything", true, true},
  };
  const std::string url = FOrigin->Base() + "/open.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scheme) + " " + c.password + (c.tunnel ? " tunnel" : ""));
    TNetHTTP http;
    http.SetHTTPOptions(http.HTTPOptions() | hoInProcessAuth);
    if (c.tunnel) http.SetHTTPOptions(http.HTTPOptions() | hoNonSSLProxyUseConnectVerb);
    http.ProxyParams().SetProxyServer("127.0.0.1");
    http.ProxyParams().SetProxyPort(FProxy->Port());
    http.OnSelectProxyAuthorization = [&](TNetCustomHTTP*, TNetAuthenticationClass& cls, const TNetHeaderList&) {
      cls = FindAuthClass(c.scheme);
    };
    http.OnProxyAuthorization = [&](TNetCustomHTTP*, TNetAuthentication* auth, bool& handled) {
      auth->SetUsername("arvo");
      auth->SetPassword(c.password);
      handled = true;
    };
    bool granted = false;
    try {
      EXPECT_EQ(http.Get(url), "open\n");
      EXPECT_EQ(http.Get(url), "open\n");  // the next request on the same proxy
      granted = true;
    } catch (const ENetHTTPProtocolException& e) {
      EXPECT_EQ(e.ErrorCode(), 407) << e.Message();
      EXPECT_EQ(http.AuthProxyRetries(), 2);  // one answer, one refusal
    }
    EXPECT_EQ(granted, c.granted);
    const std::string proxy = "-x 127.0.0.1:" + std::to_string(FProxy->Port()) + (c.tunnel ? " -p" : "");
    EXPECT_EQ(CurlSucceeds(proxy + " --proxy-" + LowerCase(c.scheme) + " -U arvo:" + c.password + " " + url), c.granted)
        << "curl disagrees";
  }
#ifdef TARVO_NETGET
  // netget as users run it (squid's first challenge is Digest), with the exchange shown: no
  // message and no shown header carries a password, nor its Base64 form.
  const std::string netget = std::string(TARVO_NETGET) + " -v --proxy 127.0.0.1:" + std::to_string(FProxy->Port());
  const std::string inURL = "http://Mufasa:Circle%20Of%20Life@127.0.0.1:" + std::to_string(FOrigin->Port());
  struct Run {
    std::string arguments;
    int status;
  } runs[] = {
      {" --proxy-user arvo:s3cret " + url, 0},
      {" --proxy-user arvo:s3cret " + inURL + "/both/x.txt", 0},
      {" --proxy-user arvo:s3cret " + inURL + "/both/none.txt", 1},
      {" --proxy-user arvo:wrong-s3cret " + inURL + "/both/x.txt", 1},
  };
  const std::string err = FDir.Text() + "/netget.err";
  for (const Run& r : runs) {
    SCOPED_TRACE(r.arguments);
    const int status = std::system((netget + r.arguments + " -o /dev/null 2>" + err).c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, r.status) << tarvo::testing::ReadFile(err);
    std::ifstream in(err);
    const std::string shown((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(shown.find("Proxy-Authorization: Digest <redacted>"), std::string::npos) << shown;
    for (const char* secret : {"s3cret", "Circle", "YXJ2bzpzM2NyZXQ", "TXVmYXNhOkNpcmNsZSBPZiBMaWZl"})
      EXPECT_EQ(shown.find(secret), std::string::npos) << secret << " in\n" << shown;
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(KeepAliveAndClose, Squid, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "KeepAlive" : "Close"; });

}  // namespace
