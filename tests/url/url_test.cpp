#include "url/url.h"

#include <gtest/gtest.h>

#include <string>

namespace veldcast::url {
namespace {

using namespace std::string_literals;

// Cases from the text and the examples of the WHATWG URL Standard, one or more
// per rule of the parser. An empty base means none.
struct Parsed {
  std::string input;
  std::string base;
  std::string href;
};

std::expected<Url, Error> parse(const std::string& input, const std::string& base) {
  if (base.empty()) return Url::parse(input);
  auto base_url = Url::parse(base);
  EXPECT_TRUE(base_url) << base;
  return Url::parse(input, *base_url);
}

void expect_parsed(const Parsed& c) {
  auto url = parse(c.input, c.base);
  ASSERT_TRUE(url) << c.input << " against " << c.base << ": " << url.error().display();
  EXPECT_EQ(url->href(), c.href) << c.input << " against " << c.base;
}

TEST(UrlParse, CleansUpTheInput) {
  const Parsed cases[] = {
      {" https://example.org ", "", "https://example.org/"},
      {"\x01\x1f https://example.org/x\x7f\x0b\x00 "s, "", "https://example.org/x%7F"},
      {"ht\ntps://exam\tple.org/p\rath?q\tr#f\ng", "", "https://example.org/path?qr#fg"},
      {"  https://example.com/x\t\n ", "", "https://example.com/x"},
  };
  for (const Parsed& c : cases) expect_parsed(c);
}

TEST(UrlParse, ReadsTheSchemeAndTheSlashesAfterIt) {
  const Parsed cases[] = {
      {"http://example.com", "", "http://example.com/"},
      {"HTTP://example.com/a", "", "http://example.com/a"},
      {"HtTpS://example.com/a", "", "https://example.com/a"},
      {"https:example.org", "", "https://example.org/"},
      {"https://////example.com///", "", "https://example.com///"},
      {"http:\\\\example.com\\a\\b", "", "http://example.com/a/b"},
      {"https://example.org\\path\\to\\file", "", "https://example.org/path/to/file"},
      {"http:/\\/\\example.com", "", "http://example.com/"},
      // Other schemes, special or not.
      {"file:///etc/passwd", "", "file:///etc/passwd"},
      {"FTP://example.com/x", "", "ftp://example.com/x"},
      {"ssh://user@example.org", "", "ssh://user@example.org"},
      {"web+demo:/.//not-a-host/", "", "web+demo:/.//not-a-host/"},
      {"hello:world", "https://example.com/", "hello:world"},
  };
  for (const Parsed& c : cases) expect_parsed(c);
}

// Other schemes are parsed in full too, by their own rules: a file URL's
// drive letter, an opaque host, an opaque path.
TEST(UrlParse, OtherSchemesAreParsedByTheirOwnRules) {
  auto file = Url::parse("File:C|\\x y");
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->is_http());
  EXPECT_TRUE(file->is_special());
  EXPECT_EQ(file->href(), "file:///C:/x%20y");
  EXPECT_EQ(file->host, "");
  EXPECT_EQ(file->path, (std::vector<std::string>{"C:", "x%20y"}));

  auto opaque_host = Url::parse("sc://H\xc3\xa9st:81/a\\b?c d");
  ASSERT_TRUE(opaque_host);
  EXPECT_FALSE(opaque_host->is_special());
  EXPECT_EQ(opaque_host->host, "H%C3%A9st");
  EXPECT_EQ(opaque_host->port, 81);
  EXPECT_EQ(opaque_host->path, (std::vector<std::string>{"a\\b"}));
  EXPECT_EQ(opaque_host->href(), "sc://H%C3%A9st:81/a\\b?c%20d");

  auto opaque_path = Url::parse("mailto:User@Example.org?subject=a b");
  ASSERT_TRUE(opaque_path);
  EXPECT_EQ(opaque_path->host, std::nullopt);
  EXPECT_EQ(opaque_path->opaque_path, "User@Example.org");
  EXPECT_EQ(opaque_path->href(), "mailto:User@Example.org?subject=a%20b");
  EXPECT_TRUE(Url::parse("https://example.com/")->is_http());
}

TEST(UrlParse, SeparatesCredentialsAndEncodesThem) {
  const Parsed cases[] = {
      {"https://user:password@example.org/", "", "https://user:password@example.org/"},
      {"https://user@example.org", "", "https://user@example.org/"},
      {"http://user:pass@example.com:8080/x?y#z", "", "http://user:pass@example.com:8080/x?y#z"},
      {"http://a@b@c/", "", "http://a%40b@c/"},
      {"http://u:p:q@h/", "", "http://u:p%3Aq@h/"},
      {"http://:@h/", "", "http://h/"},
      {"http://:pw@h/", "", "http://:pw@h/"},
      {"http://Say what\xe2\x80\xbd@h/", "", "http://Say%20what%E2%80%BD@h/"},
      {"http://a\"#b@c/", "", "http://a\"/#b@c/"},
      {"http://a\"<>`{};=[]|:x@h/", "", "http://a%22%3C%3E%60%7B%7D%3B%3D%5B%5D%7C:x@h/"},
      {"http://%41%zz@h/", "", "http://%41%zz@h/"},
  };
  for (const Parsed& c : cases) expect_parsed(c);
}

TEST(UrlParse, ParsesHosts) {
  const Parsed cases[] = {
      // Domains: lower-cased, percent-decoded, IDNA.
      {"https://EXAMPLE.COM/", "", "https://example.com/"},
      {"https://example%2Ecom/", "", "https://example.com/"},
      {"http://LOCALHOST:8080/", "", "http://localhost:8080/"},
      {"https://faß.example/", "", "https://xn--fa-hia.example/"},
      {"http://bücher.example/", "", "http://xn--bcher-kva.example/"},
      {"http://BÜCHER.example/", "", "http://xn--bcher-kva.example/"},
      {"http://b%C3%BCcher.example/", "", "http://xn--bcher-kva.example/"},
      {"http://XN--BCHER-KVA.example/", "", "http://xn--bcher-kva.example/"},
      {"http://\xef\xbc\xa5\xef\xbc\xb8\xef\xbc\x8e\x63om/", "", "http://ex.com/"},
      {"http://a..b_c*d/", "", "http://a..b_c*d/"},
      // IPv4 in all its forms; a domain whose last label is a number is one.
      {"https://0/", "", "https://0.0.0.0/"},
      {"https://%30/", "", "https://0.0.0.0/"},
      {"https://0x/", "", "https://0.0.0.0/"},
      {"https://0xffffffff/", "", "https://255.255.255.255/"},
      {"https://127.0.0.1./", "", "https://127.0.0.1/"},
      {"https://127.0.0x0.1/", "", "https://127.0.0.1/"},
      {"http://0177.0.0.1/", "", "http://127.0.0.1/"},
      {"http://0x7F.1/", "", "http://127.0.0.1/"},
      {"http://127.0.1/", "", "http://127.0.0.1/"},
      {"http://2130706433/", "", "http://127.0.0.1/"},
      {"http://1.2.65535/", "", "http://1.2.255.255/"},
      {"http://1.0x10000/", "", "http://1.1.0.0/"},
      // IPv6, written back in the compressed form.
      {"https://[0:0::1]/", "", "https://[::1]/"},
      {"http://[0:f:0:0:f:f:0:0]/", "", "http://[0:f::f:f:0:0]/"},
      {"http://[1:0:0:2:0:0:0:3]/", "", "http://[1:0:0:2::3]/"},
      {"http://[1:2:3:4:5:6:7:8]/", "", "http://[1:2:3:4:5:6:7:8]/"},
      {"http://[::]/", "", "http://[::]/"},
      {"http://[1::]/", "", "http://[1::]/"},
      {"http://[ABCD::1:0:0:0:0]/", "", "http://[abcd:0:0:1::]/"},
      {"http://[ffff::127.0.0.1]/", "", "http://[ffff::7f00:1]/"},
      {"http://[::ffff:192.168.0.1]:8080/", "", "http://[::ffff:c0a8:1]:8080/"},
  };
  for (const Parsed& c : cases) expect_parsed(c);
}

TEST(UrlParse, DropsTheDefaultPort) {
  const Parsed cases[] = {
      {"http://h:80/", "", "http://h/"},
      {"https://h:443/", "", "https://h/"},
      {"https://h:80/", "", "https://h:80/"},
      {"http://h:443/", "", "http://h:443/"},
      {"http://h:0080/", "", "http://h/"},
      {"http://h:/", "", "http://h/"},
      {"http://h:0/", "", "http://h:0/"},
      {"http://h:65535", "", "http://h:65535/"},
      {"https://localhost:8000/search?q=text#hello", "", "https://localhost:8000/search?q=text#hello"},
  };
  for (const Parsed& c : cases) expect_parsed(c);
}

TEST(UrlParse, ResolvesDotSegments) {
  const Parsed cases[] = {
      {"https://example.com/././foo", "", "https://example.com/foo"},
      {"https://EXAMPLE.com/../x", "", "https://example.com/x"},
      {"HTTP://example.com/a/./b/../c", "", "http://example.com/a/c"},
      {"http://h/x/%2e%2E/media/%2e/w.mp3", "", "http://h/media/w.mp3"},
      {"http://h/a/.%2E/b/%2E./c", "", "http://h/c"},
      {"http://h/a/b/..", "", "http://h/a/"},
      {"http://h/a/b/%2e", "", "http://h/a/b/"},
      {"http://h/a/..?q", "", "http://h/?q"},
      {"http://h/..", "", "http://h/"},
      {"http://h/a\\..\\b", "", "http://h/b"},
      {"http://h/.../%2e%2e%2e/.a/%2ex", "", "http://h/.../%2e%2e%2e/.a/%2ex"},
      {"https://example.org//", "", "https://example.org//"},
  };
  for (const Parsed& c : cases) expect_parsed(c);
}

TEST(UrlParse, PercentEncodesPathQueryAndFragment) {
  const Parsed cases[] = {
      {"https://example.org/foo bar", "", "https://example.org/foo%20bar"},
      {"http://h/media/a<b>\"c`{d}.mp3", "", "http://h/media/a%3Cb%3E%22c%60%7Bd%7D.mp3"},
      {"http://h/media/w.mp3?a=<b> c'd\"\xc3\xa9", "", "http://h/media/w.mp3?a=%3Cb%3E%20c%27d%22%C3%A9"},
      {"http://h/media/\xc3\xa9.mp3", "", "http://h/media/%C3%A9.mp3"},
      {"http://h/^|[]!$&()*+,;=:@~", "", "http://h/%5E|[]!$&()*+,;=:@~"},
      {"http://h/?`{}|^[]\\", "", "http://h/?`{}|^[]\\"},
      {"http://h/#<a> \"`'{}", "", "http://h/#%3Ca%3E%20%22%60'{}"},
      {"http://h/#a#b?c", "", "http://h/#a#b?c"},
      {"https://example.com/[]?[]#[]", "", "https://example.com/[]?[]#[]"},
      {"https://example/%?%#%", "", "https://example/%?%#%"},
      {"https://example/%25?%25#%25", "", "https://example/%25?%25#%25"},
      {"https://example.org/%s", "", "https://example.org/%s"},
      {"http://h/%c3%a9", "", "http://h/%c3%a9"},
      {"https://example.org/>", "", "https://example.org/%3E"},
      {"http://h/a\x00\x1f\x7f\x80"s, "", "http://h/a%00%1F%7F%EF%BF%BD"},
      {"http://h/\xf0\x9f\x8e\xb5?\xf0\x9f\x8e\xb5#\xf0\x9f\x8e\xb5", "",
       "http://h/%F0%9F%8E%B5?%F0%9F%8E%B5#%F0%9F%8E%B5"},
  };
  for (const Parsed& c : cases) expect_parsed(c);
}

TEST(UrlParse, ResolvesReferencesAgainstABase) {
  const std::string base = "http://u:p@h:8080/a/b?q#f";
  const Parsed cases[] = {
      {"", base, "http://u:p@h:8080/a/b?q"},
      {"?x", base, "http://u:p@h:8080/a/b?x"},
      {"#y", base, "http://u:p@h:8080/a/b?q#y"},
      {"c", base, "http://u:p@h:8080/a/c"},
      {"../c", base, "http://u:p@h:8080/c"},
      {"../../../c", base, "http://u:p@h:8080/c"},
      {".", base, "http://u:p@h:8080/a/"},
      {"/c", base, "http://u:p@h:8080/c"},
      {"\\c\\d", base, "http://u:p@h:8080/c/d"},
      {"//other/c", base, "http://other/c"},
      {"\\\\other\\c", base, "http://other/c"},
      {"/\\other:81/c", base, "http://other:81/c"},
      {"///other", base, "http://other/"},
      {"http:c", base, "http://u:p@h:8080/a/c"},
      {"http:/c", base, "http://u:p@h:8080/c"},
      {"http://other", base, "http://other/"},
      {"https:x", base, "https://x/"},
      {"HTTP://Other/", base, "http://other/"},
      {"file:///etc/passwd", base, "file:///etc/passwd"},
      {"https:example.org", "https://example.com/", "https://example.com/example.org"},
      {"https:foo.html", "https://example.org/", "https://example.org/foo.html"},
      {"\\example\\..\\demo/.\\", "https://example.com/", "https://example.com/demo/"},
      {"example", "https://example.com/demo", "https://example.com/example"},
      {"a:b", "https://example.com/", "a:b"},
      {"1a:b", "https://example.com/x/", "https://example.com/x/1a:b"},
      {" \t/x y\n", "https://example.com/", "https://example.com/x%20y"},
  };
  for (const Parsed& c : cases) expect_parsed(c);
}

struct Refused {
  std::string input;
  std::string base;
  std::string message;
};

TEST(UrlParse, RefusesWhatIsNotAUrl) {
  const Refused cases[] = {
      // No scheme, and nothing to resolve against.
      {"", "", "Relative URL without a base URL"},
      {"example", "", "Relative URL without a base URL"},
      {"/media/episode.mp3", "", "Relative URL without a base URL"},
      {"//example.com/episode.mp3", "", "Relative URL without a base URL"},
      {"\xf0\x9f\x92\xa9", "", "Relative URL without a base URL"},
      {"x", "mailto:user@example.org", "Relative URL with a base URL that has an opaque path"},
      // No host.
      {"http://", "", "Empty host"},
      {"http:", "", "Empty host"},
      {"https://#fragment", "", "Empty host"},
      {"https://:443", "", "Empty host"},
      {"http://?x", "", "Empty host"},
      {"https://user:pass@", "", "Credentials without a host"},
      {"http://@/x", "", "Credentials without a host"},
      {"//", "http://h/", "Empty host"},
      // The port.
      {"https://example.org:70000", "", "Port number above 65535"},
      {"http://example.com:99999999999999999999/x", "", "Port number above 65535"},
      {"https://example.org:7z", "", "Port is not a decimal number"},
      {"https://example.com:demo", "", "Port is not a decimal number"},
      {"http://h:-1/", "", "Port is not a decimal number"},
      {"http://h:1:2/", "", "Port is not a decimal number"},
      // Characters no host may hold, also when percent-encoded.
      {"https://ex ample.org/", "", R"(Host contains the forbidden character " ")"},
      {"https://exa%23mple.org", "", R"(Host contains the forbidden character "#")"},
      {"http://example^example/", "", R"(Host contains the forbidden character "^")"},
      {"http://a<b/", "", R"(Host contains the forbidden character "<")"},
      {"http://a|b/", "", R"(Host contains the forbidden character "|")"},
      {"http://a%00b/", "", R"(Host contains the forbidden character "\0")"},
      {"http://a%7Fb/", "", R"(Host contains the forbidden character "\u{7f}")"},
      {"http://a%25b/", "", R"(Host contains the forbidden character "%")"},
      {"http://a%2fb/", "", R"(Host contains the forbidden character "/")"},
      {"http://a\xef\xbc\x8f" "b/", "", R"(Host contains the forbidden character "/")"},
      {"http://a%C3b/", "", "Invalid international domain name: string contains a disallowed character"},
      // IDNA.
      {"http://xn--zz.example/", "", "Invalid international domain name: string contains invalid punycode data"},
      {"http://%C2%AD/", "", "Empty host after IDNA processing"},
      // IPv4.
      {"https://1.2.3.4.5/", "", "Invalid IPv4 address: more than four parts"},
      {"https://test.42", "", "Invalid IPv4 address: a part is not a number"},
      {"http://09/", "", "Invalid IPv4 address: a part is not a number"},
      {"http://example.255/", "", "Invalid IPv4 address: a part is not a number"},
      {"http://1..2/", "", "Invalid IPv4 address: a part is not a number"},
      {"http://example.0x/", "", "Invalid IPv4 address: a part is not a number"},
      {"https://255.255.4000.1", "", "Invalid IPv4 address: a part above 255"},
      {"http://256.0.0.1/", "", "Invalid IPv4 address: a part above 255"},
      {"http://1.2.3.256/", "", "Invalid IPv4 address: the last part is too large"},
      {"http://1.2.65536/", "", "Invalid IPv4 address: the last part is too large"},
      {"http://4294967296/", "", "Invalid IPv4 address: the last part is too large"},
      {"http://0x100000000000000000000/", "", "Invalid IPv4 address: the last part is too large"},
      // IPv6.
      {"https://[::1", "", "IPv6 address without its closing bracket"},
      {"http://[www.example.com]/", "", "Invalid IPv6 address"},
      {"http://[0:0::1%5D/", "", "IPv6 address without its closing bracket"},
      {"http://[0:0::%31]/", "", "Invalid IPv6 address"},
      {"http://[]/", "", "Invalid IPv6 address"},
      {"https://[:1]", "", "Invalid IPv6 address"},
      {"https://[1:2:3:4:5:6:7:8:9]", "", "Invalid IPv6 address"},
      {"https://[1::1::1]", "", "Invalid IPv6 address"},
      {"https://[1:2:3!:4]", "", "Invalid IPv6 address"},
      {"https://[1:2:3:]", "", "Invalid IPv6 address"},
      {"https://[1:2:3]", "", "Invalid IPv6 address"},
      {"http://[12345::]/", "", "Invalid IPv6 address"},
      {"https://[1:1:1:1:1:1:1:127.0.0.1]", "", "Invalid IPv6 address"},
      {"https://[ffff::.0.0.1]", "", "Invalid IPv6 address"},
      {"https://[ffff::127.0.xyz.1]", "", "Invalid IPv6 address"},
      {"https://[ffff::127.0xyz]", "", "Invalid IPv6 address"},
      {"https://[ffff::127.00.0.1]", "", "Invalid IPv6 address"},
      {"https://[ffff::127.0.0.1.2]", "", "Invalid IPv6 address"},
      {"https://[ffff::127.0.0.4000]", "", "Invalid IPv6 address"},
      {"https://[ffff::127.0.0]", "", "Invalid IPv6 address"},
  };
  for (const Refused& c : cases) {
    auto url = parse(c.input, c.base);
    ASSERT_FALSE(url) << c.input << " gave " << url->href();
    EXPECT_EQ(url.error().display(), c.message) << c.input;
    EXPECT_EQ(url.error().debug(), "Error(Builder(" + quote_literal(c.message) + "))") << c.input;
  }
}

// Domain to ASCII goes through libidn2, which adds the checks of IDNA2008 to
// those of UTS #46: where the standard accepts these domains, we refuse them.
// An ASCII label that is not punycode is only lower-cased, as the standard has it.
TEST(UrlParse, InternationalDomainsAreCheckedByLibidn2) {
  const std::string long_label(70, 'a');
  expect_parsed({"http://" + long_label + ".\xc3\xa9/", "", "http://" + long_label + ".xn--9ca/"});
  expect_parsed({"http://" + long_label + "/", "", "http://" + long_label + "/"});
  expect_parsed({"http://a-.-b.c--d/", "", "http://a-.-b.c--d/"});

  const Refused stricter[] = {
      {"http://\xe2\x98\x95.example/", "",
       "Invalid international domain name: string contains a disallowed character"},
      {"http://-\xc3\xa9.example/", "",
       "Invalid international domain name: string start/ends with forbidden hyphen"},
      {"http://ab--c\xc3\xa9.example/", "",
       "Invalid international domain name: string contains forbidden two hyphens pattern"},
      {"http://xn--ab--c-fsa.example/", "",
       "Invalid international domain name: string contains forbidden two hyphens pattern"},
  };
  for (const Refused& c : stricter) {
    auto url = parse(c.input, c.base);
    ASSERT_FALSE(url) << c.input << " gave " << url->href();
    EXPECT_EQ(url.error().display(), c.message) << c.input;
  }
}

TEST(Url, RequestAddressLeavesOutCredentialsAndFragment) {
  auto url = Url::parse("HTTP://us%20er:pw@Example.COM:8080/a b?c d#e f");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "http://us%20er:pw@example.com:8080/a%20b?c%20d#e%20f");
  EXPECT_EQ(url->request_address(), "http://example.com:8080/a%20b?c%20d");
  EXPECT_EQ(url->serialised_path(), "/a%20b");
  EXPECT_EQ(url->username, "us%20er");
  EXPECT_EQ(url->password, "pw");
  EXPECT_EQ(url->host, "example.com");
  EXPECT_EQ(url->port, 8080);
  EXPECT_EQ(url->query, "c%20d");
  EXPECT_EQ(url->fragment, "e%20f");
  EXPECT_TRUE(url->includes_credentials());
}

}  // namespace
}  // namespace veldcast::url
