#include <gtest/gtest.h>

#include "http/header_block.h"
#include "http/header_info.h"
#include "http/http_exception.h"
#include "http/header_list.h"
#include "http/internet_date.h"
#include "http/response_text.h"

using namespace tarvo::http;

namespace {

TNetHeaderList Lines(std::initializer_list<const char*> lines) {
  TNetHeaderList h;
  for (const char* l : lines) h.Add(l);
  return h;
}

TEST(HeaderList, NamesMatchWithoutCaseButOnlyBeforeTheColon) {
  TNetHeaderList h = Lines({"content-length: 10"});
  EXPECT_EQ(h.Values("Content-Length"), "10");
  TNetHeaderList spaced = Lines({"Content-Length : 10"});
  EXPECT_EQ(spaced.Values("Content-Length"), "");
  EXPECT_EQ(spaced.IndexOfName("Content-Length"), -1);
}

TEST(HeaderList, ContinuationLinesUnfoldWithOneSpace) {
  TNetHeaderList h = Lines({"X-A: one  ", "\t two", "  three", "X-B: b"});
  EXPECT_EQ(h.Values("X-A"), "one two three");
  EXPECT_EQ(h.Values("x-b"), "b");
}

TEST(HeaderList, ExtractReturnsEveryValueInOrder) {
  TNetHeaderList h = Lines({"Set-Cookie: a=1", "Other: x", "set-cookie: b=2", " ; Path=/"});
  std::vector<std::string> v;
  h.Extract("Set-Cookie", v);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0], "a=1");
  EXPECT_EQ(v[1], "b=2 ; Path=/");
}

TEST(HeaderList, SetValueReplacesInPlaceAndEmptyDeletesWithContinuations) {
  TNetHeaderList h = Lines({"A: 1", "B: 2", " more", "C: 3"});
  h.SetValue("b", "new");
  ASSERT_EQ(h.Count(), 3u);
  EXPECT_EQ(h[1], "b: new");
  h.SetValue("A", "");
  ASSERT_EQ(h.Count(), 2u);
  EXPECT_EQ(h[0], "b: new");
  TNetHeaderList g = Lines({"A: 1", " cont", "C: 3"});
  g.SetValue("A", "");
  ASSERT_EQ(g.Count(), 1u);
  EXPECT_EQ(g[0], "C: 3");
  g.AddValue("C", "4");
  EXPECT_EQ(g.Count(), 2u);
}

TEST(HeaderList, FoldsLongLinesOutsideQuotes) {
  TNetHeaderList h(TNetHeaderQuotingType::QuoteMIME);
  h.SetFoldLength(20);
  h.SetValue("X", "aaaa bbbb \"c c c c c c c\" dddd, eeee");
  ASSERT_GT(h.Count(), 1u);
  for (std::size_t i = 1; i < h.Count(); ++i) EXPECT_EQ(h[i][0], ' ');
  for (std::size_t i = 0; i < h.Count(); ++i) EXPECT_NE(h[i].back(), ' ');
  EXPECT_EQ(h.Values("X"), "aaaa bbbb \"c c c c c c c\" dddd, eeee");
  // The quoted part is never split.
  bool found = false;
  for (std::size_t i = 0; i < h.Count(); ++i) found |= h[i].find("\"c c c c c c c\"") != std::string::npos;
  EXPECT_TRUE(found);
}

TEST(HeaderList, ParamsQuoteHTTPSeparators) {
  TNetHeaderList h;
  h.SetValue("Content-Type", "text/html");
  h.SetParams("Content-Type", "charset", "utf-8");
  EXPECT_EQ(h.Values("Content-Type"), "text/html; charset=utf-8");
  h.SetParams("Content-Type", "name", "a b\"c");
  EXPECT_EQ(h.Values("Content-Type"), "text/html; charset=utf-8; name=\"a b\\\"c\"");
  EXPECT_EQ(h.Params("Content-Type", "NAME"), "a b\"c");
  h.SetParams("Content-Type", "charset", "");
  EXPECT_EQ(h.Values("Content-Type"), "text/html; name=\"a b\\\"c\"");
}

TEST(InternetDate, RoundTripAndOtherForms) {
  TNetDateTime t;
  ASSERT_TRUE(InternetStrToDateTime("Sun, 06 Nov 1994 08:49:37 GMT", t));
  EXPECT_EQ(t, 784111777);
  EXPECT_EQ(DateTimeToInternetStr(t), "Sun, 06 Nov 1994 08:49:37 GMT");
  ASSERT_TRUE(InternetStrToDateTime("Sunday, 06-Nov-94 08:49:37 GMT", t));
  EXPECT_EQ(t, 784111777);
  ASSERT_TRUE(InternetStrToDateTime("Sun Nov  6 08:49:37 1994", t));
  EXPECT_EQ(t, 784111777);
  EXPECT_FALSE(InternetStrToDateTime("Sun, 31 Feb 1994 08:49:37 GMT", t));
  EXPECT_FALSE(InternetStrToDateTime("yesterday", t));
  EXPECT_FALSE(InternetStrToDateTime("Sun, 06 Nov 1994 25:49:37 GMT", t));
}

TEST(EntityHeaders, ContentTypeCharsetAndDefaults) {
  TNetResponseHeaderInfo r;
  r.RawHeaders().Add("Content-Type: text/html; charset=\"UTF-8\"");
  r.ParseHeaderFields();
  EXPECT_EQ(r.ContentType(), "text/html");
  EXPECT_EQ(r.CharSet(), "UTF-8");
  r.RawHeaders().Clear();
  r.RawHeaders().Add("Content-Type: text/plain");
  r.ParseHeaderFields();
  EXPECT_EQ(r.CharSet(), "ISO-8859-1");
  r.RawHeaders().Clear();
  r.RawHeaders().Add("Content-Type: text/svg+xml");
  r.ParseHeaderFields();
  EXPECT_EQ(r.CharSet(), "us-ascii");
  r.RawHeaders().Clear();
  r.RawHeaders().Add("Content-Type: application/zip");
  r.ParseHeaderFields();
  EXPECT_EQ(r.CharSet(), "");
}

TEST(EntityHeaders, NumbersThatDoNotParseBecomeMinusOne) {
  TNetResponseHeaderInfo r;
  for (const char* bad : {"", "abc", "-5", "12x", "+3", "99999999999999999999"}) {
    r.RawHeaders().Clear();
    r.RawHeaders().Add(std::string("Content-Length: ") + bad);
    r.ParseHeaderFields();
    EXPECT_EQ(r.ContentLength(), -1) << bad;
    EXPECT_FALSE(r.HasContentLength());
  }
  r.RawHeaders().Clear();
  r.RawHeaders().Add("Content-Length:  9223372036854775807 ");
  r.RawHeaders().Add("Content-Range: bytes 10-x/300");
  r.ParseHeaderFields();
  EXPECT_EQ(r.ContentLength(), INT64_MAX);
  EXPECT_EQ(r.ContentRangeUnits(), "bytes");
  EXPECT_EQ(r.ContentRangeStart(), 10);
  EXPECT_EQ(r.ContentRangeEnd(), -1);
  EXPECT_EQ(r.ContentRangeInstanceLength(), 300);
}

TEST(EntityHeaders, DatesAndExpires) {
  TNetResponseHeaderInfo r;
  r.RawHeaders().Add("Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT");
  r.RawHeaders().Add("Expires: 60");
  r.ParseHeaderFields();
  EXPECT_EQ(r.LastModified(), 784111777);
  EXPECT_NEAR(static_cast<double>(r.Expires()), static_cast<double>(NetNow() + 60), 5);
  EXPECT_NEAR(static_cast<double>(r.Date()), static_cast<double>(NetNow()), 5);
  r.RawHeaders().Clear();
  r.RawHeaders().Add("Expires: garbage");
  r.ParseHeaderFields();
  EXPECT_NEAR(static_cast<double>(r.Expires()), static_cast<double>(NetNow() - 1), 5);
  r.RawHeaders().Clear();
  r.RawHeaders().Add("Expires: -1");
  r.ParseHeaderFields();
  EXPECT_EQ(r.Expires(), 0);
}

TEST(ResponseHeaders, ChallengesAreCollected) {
  TNetResponseHeaderInfo r;
  r.RawHeaders().Add("WWW-Authenticate: Negotiate");
  r.RawHeaders().Add("www-authenticate: Basic realm=\"x\"");
  r.RawHeaders().Add("Location: /next");
  r.ParseHeaderFields();
  ASSERT_EQ(r.WWWAuthenticate().Count(), 2u);
  EXPECT_EQ(r.WWWAuthenticate()[1], "Basic realm=\"x\"");
  EXPECT_EQ(r.Location(), "/next");
}

TEST(RequestHeaders, WireOrderAndCustomHeaderReplacement) {
  TNetRequestHeaderInfo q;
  q.SetHost("example.org");
  q.SetAcceptEncoding("identity");
  q.SetContentLength(0);
  q.CustomHeaders().Add("Host: wrong");
  q.CustomHeaders().Add("X-Extra: 1");
  q.Ranges().Add().StartPos = 0;
  q.Ranges()[0].EndPos = 99;
  q.Ranges().Add().StartPos = 200;
  q.Ranges().Add();  // renders nothing
  q.Ranges().Add().SuffixLength = 5;
  q.SetHeaders();
  std::vector<std::string> expected = {
      "Content-Length: 0",
      "Host: example.org",
      "X-Extra: 1",
      std::string("Accept: ") + kDefaultAccept,
      "Accept-Encoding: identity",
      std::string("User-Agent: ") + kDefaultUserAgent,
      "Range: bytes=0-99,200-,-5",
  };
  EXPECT_EQ(q.RawHeaders().Lines(), expected);
  q.SetContentLength(-1);
  q.SetHeaders();
  EXPECT_EQ(q.RawHeaders().IndexOfName("Content-Length"), -1);
}

// Every text field written by SetHeaders reads back from the lines into the same field.
TEST(RequestHeaders, TextFieldsReadBackWhatWasWritten) {
  using TSetter = void (TNetRequestHeaderInfo::*)(std::string);
  using TGetter = const std::string& (TNetRequestHeaderInfo::*)() const;
  const std::vector<std::pair<TSetter, TGetter>> fields = {
      {&TNetRequestHeaderInfo::SetAccept, &TNetRequestHeaderInfo::Accept},
      {&TNetRequestHeaderInfo::SetAcceptCharSet, &TNetRequestHeaderInfo::AcceptCharSet},
      {&TNetRequestHeaderInfo::SetAcceptEncoding, &TNetRequestHeaderInfo::AcceptEncoding},
      {&TNetRequestHeaderInfo::SetAcceptLanguage, &TNetRequestHeaderInfo::AcceptLanguage},
      {&TNetRequestHeaderInfo::SetFrom, &TNetRequestHeaderInfo::From},
      {&TNetRequestHeaderInfo::SetReferer, &TNetRequestHeaderInfo::Referer},
      {&TNetRequestHeaderInfo::SetUserAgent, &TNetRequestHeaderInfo::UserAgent},
      {&TNetRequestHeaderInfo::SetHost, &TNetRequestHeaderInfo::Host},
      {&TNetRequestHeaderInfo::SetProxyConnection, &TNetRequestHeaderInfo::ProxyConnection},
      {&TNetRequestHeaderInfo::SetMethodOverride, &TNetRequestHeaderInfo::MethodOverride},
  };
  TNetRequestHeaderInfo written;
  for (std::size_t i = 0; i < fields.size(); ++i) (written.*fields[i].first)("value " + std::to_string(i));
  written.SetHeaders();
  TNetRequestHeaderInfo read;
  for (const std::string& line : written.RawHeaders().Lines()) read.RawHeaders().Add(line);
  read.ParseHeaderFields();
  for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ((read.*fields[i].second)(), "value " + std::to_string(i));
}

TEST(RequestHeaders, DatesGoOutInRFC1123Form) {
  TNetRequestHeaderInfo q;
  q.SetLastModified(784111777);
  q.SetDate(784111777);
  q.SetHeaders();
  EXPECT_EQ(q.RawHeaders().Values("If-Modified-Since"), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(q.RawHeaders().Values("Date"), "Sun, 06 Nov 1994 08:49:37 GMT");
}

TEST(RequestHeaders, BasicAuthenticationUpFront) {
  TNetRequestHeaderInfo q;
  q.SetUsername("Aladdin");
  q.SetPassword("open sesame");
  q.SetBasicAuthentication(true);
  q.SetHeaders();
  EXPECT_EQ(q.RawHeaders().Values("Authorization"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

TEST(ProxyInfo, AnotherServerDropsTheAuthentication) {
  TNetProxyConnectionInfo p;
  p.SetProxyServer("Proxy");
  p.SetProxyPort(3128);
  p.SetAuthentication(std::make_unique<TNetBasicAuthentication>());
  p.SetProxyServer("proxy");
  EXPECT_NE(p.Authentication(), nullptr);
  p.SetProxyPort(8080);
  EXPECT_EQ(p.Authentication(), nullptr);
}

}  // namespace

namespace {

// Server text shown to a person: nothing that steers a terminal or reverses text survives,
// and the length is bounded; the text itself is otherwise kept.
struct TShownCase {
  const char* In;
  std::size_t Max;
  bool Breaks;
  const char* Out;
};

const TShownCase kShown[] = {
    {"HTTP/1.1 404 Not Found", 300, false, "HTTP/1.1 404 Not Found"},
    {"a\x1b]0;PWNED\x07" "b", 300, false, "a\xEF\xBF\xBD]0;PWNED\xEF\xBF\xBD" "b"},
    {"x\xE2\x80\xAEtxt.exe\xE2\x81\xA6y", 300, false, "x\xEF\xBF\xBDtxt.exe\xEF\xBF\xBDy"},  // RLO, LRI
    {"\xC2\x9B" "2J\x7F", 300, false, "\xEF\xBF\xBD" "2J\xEF\xBF\xBD"},                       // C1 CSI, DEL
    {"caf\xC3\xA9 \xFF", 300, false, "caf\xC3\xA9 \xEF\xBF\xBD"},                            // kept, malformed
    {"one\r\ntwo\nthree\r", 300, true, "one\r\ntwo\nthree\xEF\xBF\xBD"},
    {"one\r\ntwo", 300, false, "one\xEF\xBF\xBD\xEF\xBF\xBDtwo"},
    {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, false, "\xC3\xA9\xC3\xA9..."},
    {"abc", 3, false, "abc"},
};

TEST(DisplayText, ControlAndBidiCharactersReplacedAndLengthCut) {
  for (const TShownCase& c : kShown) EXPECT_EQ(DisplayText(c.In, c.Max, c.Breaks), c.Out) << c.In;
}

// One block of header lines, wherever it comes from: the bounds are inclusive, a refused
// line leaves the list as it was, and the empty line ends the block without being taken.
TEST(HeaderBlock, BoundsAreInclusiveAndARefusedLineIsNotKept) {
  struct TCase {
    std::size_t MaxLines, MaxBytes;
    std::vector<std::string> Lines;
    const char* Refusal;  // nullptr: every line taken
  };
  const TCase cases[] = {
      {2, 100, {"A: 1", "B: 2"}, nullptr},
      {2, 100, {"A: 1", "B: 2", "C: 3"}, "Too many header lines in the response"},
      {0, 100, {"A: 1", "B: 2", "C: 3"}, nullptr},  // 0: no bound on lines
      {9, 8, {"A: 1", "B: 2"}, nullptr},            // exactly the byte bound
      {9, 7, {"A: 1", "B: 2"}, "Response headers are too long"},
      {9, 100, {"A: 1", std::string("B: \0", 4)}, "The response head contains a NUL character"},
      {9, 100, {"A: 1", " folded on", "B: 2"}, nullptr},  // a continuation is a line like any other
      {2, 100, {"A: 1", " folded on", "B: 2"}, "Too many header lines in the response"},
      // NUL is checked first, then lines, then bytes.
      {1, 4, {"A: 1", std::string("\0", 1)}, "The response head contains a NUL character"},
      {1, 4, {"A: 1", "B: 2"}, "Too many header lines in the response"},
  };
  for (const TCase& c : cases) {
    TNetHeaderBlock block(c.MaxLines, c.MaxBytes);
    TNetHeaderList into;
    std::string refusal;
    std::size_t taken = 0;
    try {
      for (const std::string& line : c.Lines) taken += block.Take(line, into) ? 1 : 0;
    } catch (const ENetHTTPBadResponse& e) {
      refusal = e.Message();
    }
    EXPECT_EQ(refusal, c.Refusal != nullptr ? c.Refusal : "") << c.Lines.back();
    EXPECT_EQ(into.Count(), taken);
    EXPECT_EQ(block.Lines(), taken);
    if (c.Refusal == nullptr) {
      EXPECT_FALSE(block.Take("", into));
    }
  }
}

}  // namespace
