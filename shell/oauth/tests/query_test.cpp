/*
 * Checks two helpers against tables of inputs and expected outputs. extract_query_param takes a
 * raw HTTP request and a parameter name, and must give back the decoded value or a fixed error
 * text. to_utf8_lossy takes bytes and must give back valid UTF-8, with a replacement character for
 * each broken sequence. Each case runs in a loop under its own trace, so one failing case names
 * itself and the rest still run.
 */
#include "oauth/query.h"

#include <gtest/gtest.h>
#include <string>

namespace plenta::oauth {
namespace {

// One row of the extraction table; the same `expected` field holds either the value or the error
// text, and `fails` says which.
struct QueryCase {
    // The raw text as the browser sends it, headers included; the cases show that only the first
    // request line is searched.
    const char* request;
    const char* name;
    // Expected decoded value, or the failure text when `fails` is set.
    std::string expected;
    // When set, the call must fail and its error text must equal `expected` exactly.
    bool fails = false;
};

// "é" written as the two characters U+00C3 U+00A9, in UTF-8.
const std::string kLatin1Pair = "\xC3\x83\xC2\xA9";

// The cases show these rules. Names match exactly and are case-sensitive, and they are not
// percent-decoded. The first complete `name=value` wins. The value runs to the next "&" or
// whitespace and keeps any later "=", "?" or "#". "+" becomes a space. Each escaped byte becomes
// one character, so a byte above 0x7F comes back as two UTF-8 bytes.
TEST(ExtractQueryParam, FindsAndDecodesTheValueInTheRequestLine) {
    // A plain array keeps the rows in order, so a failure trace points at the first row that
    // broke.
    const QueryCase cases[] = {
        // The browser's requests the sign-in flow has to understand.
        QueryCase{"GET /?code=x%2Fy&scope=email HTTP/1.1\r\nHost: localhost\r\n\r\n", "code",
                  "x/y"},
        QueryCase{"GET /?state=x&code=a+b%21 HTTP/1.1", "code", "a b!"},
        QueryCase{"GET /?code=abc=def HTTP/1.1", "code", "abc=def"},
        QueryCase{"GET /?code=%zz1 HTTP/1.1", "code", "1"},
        QueryCase{"GET /?code=%C3%A9 HTTP/1.1", "code", kLatin1Pair},
        QueryCase{"GET /?Code=abc HTTP/1.1", "code", "Parameter 'code' not found", true},
        QueryCase{"GET /?error=access_denied HTTP/1.1", "error", "access_denied"},
        QueryCase{"GET /?error=access_denied&error_description=User+cancelled HTTP/1.1",
                  "error_description", "User cancelled"},
        QueryCase{"GET /callback?code=1?x=2 HTTP/1.1", "code", "1"},
        QueryCase{"GET", "code", "No path", true},
        QueryCase{"", "code", "Empty request", true},
        // Where the request line ends and how it splits.
        QueryCase{"GET /?a=1 HTTP/1.1\r\nX: /?code=no\r\n", "code", "Parameter 'code' not found",
                  true},
        QueryCase{"GET /?code=9", "code", "9"},
        QueryCase{"\r\nGET /?code=9 HTTP/1.1", "code", "No path", true},
        QueryCase{"  GET \t /?code=9\x0BHTTP/1.1", "code", "9"},
        QueryCase{"GET\xC2\xA0/?code=nbsp HTTP/1.1", "code", "nbsp"},
        QueryCase{"GET\xE3\x80\x80/?code=ideographic HTTP/1.1", "code", "ideographic"},
        QueryCase{"GET /callback HTTP/1.1", "code", "Parameter 'code' not found", true},
        QueryCase{"GET /? HTTP/1.1", "code", "Parameter 'code' not found", true},
        QueryCase{"GET /?code HTTP/1.1", "code", "Parameter 'code' not found", true},
        QueryCase{"GET /?code&code=2 HTTP/1.1", "code", "2"},
        QueryCase{"GET /?code=1&code=2 HTTP/1.1", "code", "1"},
        QueryCase{"GET /?code= HTTP/1.1", "code", ""},
        QueryCase{"GET /?co%64e=1 HTTP/1.1", "code", "Parameter 'code' not found", true},
        QueryCase{"GET /?&&code=3& HTTP/1.1", "code", "3"},
        QueryCase{"GET /?code=a#frag HTTP/1.1", "code", "a#frag"},
        // Escapes: two characters taken, read as a number with one optional "+".
        QueryCase{"GET /?code=%+5 HTTP/1.1", "code", "\x05"},
        QueryCase{"GET /?code=a%4 HTTP/1.1", "code", "a\x04"},
        QueryCase{"GET /?code=a% HTTP/1.1", "code", "a"},
        QueryCase{"GET /?code=a%+ HTTP/1.1", "code", "a"},
        QueryCase{"GET /?code=%-5x HTTP/1.1", "code", "x"},
        QueryCase{"GET /?code=%%41 HTTP/1.1", "code", "1"},
        QueryCase{"GET /?code=%41%4a%4A HTTP/1.1", "code", "AJJ"},
        QueryCase{"GET /?code=%00z HTTP/1.1", "code", std::string("\0z", 2)},
        QueryCase{"GET /?code=%FF HTTP/1.1", "code", "\xC3\xBF"},
        QueryCase{"GET /?code=%\xC3\xA9\x41\x42 HTTP/1.1", "code", "B"},
        QueryCase{"GET /?code=\xC3\xA9+%2B HTTP/1.1", "code", "\xC3\xA9 +"},
    };
    // Every row runs, because each assertion inside a row stops only that row's iteration of the
    // scoped checks.
    for (const QueryCase& c : cases) {
        // PrintToString escapes control bytes such as "\r\n" and "\x0B", so the trace shows the
        // request readably.
        SCOPED_TRACE(testing::Message()
                     << testing::PrintToString(std::string(c.request)) << " / " << c.name);
        auto value = extract_query_param(c.request, c.name);
        if (c.fails) {
            // The streamed `*value` is evaluated only when the assertion fails, which means the
            // call succeeded and a value exists.
            ASSERT_FALSE(value.ok()) << "got " << *value;
            EXPECT_EQ(value.error(), c.expected);
        } else {
            // `value.error()` is read only when the call failed, so an error is present to print.
            ASSERT_TRUE(value.ok()) << value.error();
            EXPECT_EQ(*value, c.expected);
        }
    }
}

// A valid prefix cut short gives one replacement, as in "\xE2\x82z" and the truncated four-byte
// tail. A byte that cannot start or continue a sequence there gives one replacement per byte: two,
// three and four replacements in the next three rows.
TEST(ToUtf8Lossy, ReplacesEachBrokenSequenceOnce) {
    struct Case {
        std::string bytes, text;
    };
    // The UTF-8 encoding of the replacement character that each broken sequence should turn into.
    const std::string r = "\xEF\xBF\xBD";
    // The loop walks a braced list of Case values, which builds an initializer_list of copies.
    for (const auto& c : {
             Case{"plain", "plain"},
             Case{"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
             Case{"a\xFFz", "a" + r + "z"},
             Case{"\xE2\x82z", r + "z"},
             Case{"\xC0\xAF", r + r},
             Case{"\xED\xA0\x80", r + r + r},
             Case{"\xF4\x90\x80\x80", r + r + r + r},
             Case{"end\xF0\x9F\x98", "end" + r},
         }) {
        // Streaming the raw bytes makes a failure show which input it came from.
        EXPECT_EQ(to_utf8_lossy(c.bytes), c.text) << c.bytes;
    }
}

} // namespace
} // namespace plenta::oauth
