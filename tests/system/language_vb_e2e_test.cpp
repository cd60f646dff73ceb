// Language files and "/vb.htm" options end to end.

#include <cstring>

#include "platform/qvdb/qvdb_network.h"
#include "tests/system/maint_e2e.h"

namespace {

// Each section opens with "{//name.json" and closes with "}//name.json" on lines of their own. A
// sub page is named "page=sub", so page=home with sub=bar finds "home=bar". The last section has
// no closing marker on purpose.
const char kPack[] =
    "{//home.json\n\"title\":\"Home\",\n\"menu\":\"Menu\"\n}//home.json\n"
    "{//home=bar.json\n\"x\":1\n}//home=bar.json\n"
    "{//open.json\n\"a\":1\n";

class Lang : public MaintE2E {};

TEST_F(Lang, SectionsOfAPack)
{
    put_file("/opt/app/www/webfile/json/en.json", kPack);
    // The markers themselves are not sent: the opening one becomes "{" and a newline, the closing
    // one a newline and "}". This is why two newlines stand before the brace, one from the last
    // content line and one from the marker. An unknown page gives an empty JSON body, while a
    // language with a path in it or without a file gives an error text.
    struct Case {
        const char *query;
        const char *want;  // JSON body, or a text answer prefixed by "T:"
    } cases[] = {
        {"lang=en&page=home", "{\n\"title\":\"Home\",\n\"menu\":\"Menu\"\n\n}"},
        {"page=home&sub=bar&lang=en", "{\n\"x\":1\n\n}"},
        {"lang=en&page=open", "{\n\"a\":1\n"},  // no end marker: to the end, no closing brace
        {"lang=en&page=none", ""},
        {"page=home", "T:ERROR LANG."},
        {"lang=en", "T:ERROR PAGE."},
        {"lang=../en&page=home", "T:ERROR LANG."},
        {"lang=a/b&page=home", "T:ERROR LANG."},
        {"lang=fr&page=home", "T:ERROR LANG."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        CgiAnswer a = get("/json", c.query);
        // Cases starting with "T:" expect a text answer, compared after skipping those two
        // characters; the others expect the JSON header and the exact body, which may be empty.
        if (std::strncmp(c.want, "T:", 2) == 0) {
            expect_text(a, c.want + 2);
        } else {
            EXPECT_EQ(a.headers, kJsonHeader);
            EXPECT_EQ(a.body, c.want);
        }
    }
}

TEST_F(Lang, LongLinesAreReadInPiecesAndMarkersStillFound)
{
    // The content line is 3002 characters long with its quotes. It must come out whole, with no
    // break where two pieces meet, and the closing marker after it must still be recognised.
    std::string big(3000, 'x');
    put_file("/opt/app/www/webfile/json/en.json", "{//p.json\n\"" + big + "\"\n}//p.json\n");
    CgiAnswer a = get("/json", "lang=en&page=p");
    EXPECT_EQ(a.body, "{\n\"" + big + "\"\n\n}");
}

// Builds a list of n entries with the values l0, l1 and so on. Both extra and is_default are
// pasted in as raw JSON: extra must end with its own comma, and "0" gives a number where a boolean
// belongs.
std::string lang_list(int n, const std::string &extra = "", const char *is_default = "false")
{
    std::string s = "{\"defaultLan\":\"en\"," + extra + "\"list\":[";
    for (int i = 0; i < n; i++)
        s += std::string(i ? "," : "") + "{\"value\":\"l" + std::to_string(i) + "\",\"name\":\"L\",\"isDefault\":" +
             is_default + "}";
    return s + "]}";
}

TEST_F(Lang, LanguageListChecksAndReplace)
{
    const std::string list_path = real("/opt/app/www/webfile/json/languages.json");
    put_file("/opt/app/www/webfile/json/languages.json", "old\n");
    // A value holding a NUL would be read back cut from the stored list.
    auto with_nul = [](const std::string &text) {
        std::string s = lang_list(19);
        return s.replace(s.find(text), text.size(), text.substr(0, 2) + "\\u0000" + text.substr(2));
    };
    // In turn: 18 entries where 19 are accepted, an unknown key, a number for isDefault, a NUL in
    // the default and in an entry, an empty list, and text that is not JSON. Each must leave the
    // old file as it was.
    for (const std::string &bad : {lang_list(18), lang_list(19, "\"note\":1,"), lang_list(19, "", "0"),
                                   with_nul("\"en\""), with_nul("\"l7\""),
                                   std::string("{\"defaultLan\":\"\",\"list\":[]}"), std::string("nope")}) {
        SCOPED_TRACE(bad.substr(0, 60));
        expect_silent(post("/1001", bad));
        EXPECT_EQ(qv_slurp(list_path), "old\n");
    }
    std::string good = lang_list(19);
    expect_text(post("/1001", good), "OK");
    // The posted text is stored byte for byte with one newline added, not written out again from
    // parsed values.
    EXPECT_EQ(qv_slurp(list_path), good + "\n");
    EXPECT_EQ(qv_slurp(real("/opt/app/www/webfile/json/languages_bak.json")), "");
}

class VbHtm : public MaintE2E {};

TEST_F(VbHtm, OptionTable)
{
    set_param_value(qvpath::kDatabase, "software_version", "1.2.3");
    // The cases share one database and run in order. "decode=" comes before "decode=1&foo=2", so
    // the value left at the end is 1. In that query decode is handled before the unknown foo, and
    // the answer stays "OK"; with foo first the answer is "ERROR".
    struct Case {
        const char *query;
        const char *want;  // null: no answer
    } cases[] = {
        {"softversion", "1.2.3"},    {"softversion=x", "1.2.3"}, {"velto", "ERROR"},
        {"debug", "ERROR"},          {"setdefault", "PARAM ERROR"}, {"setdefault=1", nullptr},
        {"", "ERROR"},               {"decode=", "OK"},          {"decode=1&foo=2", "OK"},
        {"foo=1&decode=7", "ERROR"}, {"nothing", "PARAM ERROR"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        CgiAnswer a = get("/vb.htm", c.query);
        if (c.want)
            expect_text(a, c.want);
        else
            expect_silent(a);
    }
    // An unknown option stops the loop: "decode" after it never ran.
    char v[16];
    // The fallback "-" tells a parameter that was never stored apart from one stored as empty.
    get_param_value(qvpath::kDatabase, "decode", v, sizeof v, "-");
    EXPECT_STREQ(v, "1");
}

TEST_F(VbHtm, DecodingRulesAndLimits)
{
    // Both options of one query take effect. The option hotplug is stored under a different key,
    // hdmihotplug.
    expect_text(get("/vb.htm", "decode=1&hotplug=0"), "OK");
    char v[16];
    get_param_value(qvpath::kDatabase, "hdmihotplug", v, sizeof v, "-");
    EXPECT_STREQ(v, "0");
    // Only the first "=" separates name from value; later ones belong to the value.
    expect_text(get("/vb.htm", "decode=1=2"), "OK");
    get_param_value(qvpath::kDatabase, "decode", v, sizeof v, "-");
    EXPECT_STREQ(v, "1=2");
    // A value of 64 characters is refused, and so is a name of 64 on the next line.
    expect_text(get("/vb.htm", "decode=" + std::string(64, '9')), "PARAM ERROR");
    expect_text(get("/vb.htm", std::string(64, 'n') + "=1"), "PARAM ERROR");
    std::string many;
    for (int i = 0; i < 65; i++)
        many += "a=";
    expect_text(get("/vb.htm", many), "PARAM ERROR");
    expect_text(get("/vb.htm", "softversion"), "7x.7.0.9");
}

TEST_F(VbHtm, SetlangSendsTheNumberWithoutWaiting)
{
    // No answer to request 4000 is prepared, yet the page says "OK", so it does not depend on a
    // reply.
    expect_text(get("/vb.htm", "setlang=2"), "OK");
    expect_text(get("/vb.htm", "setlang=abc"), "OK");
    auto r = requests(4000);
    ASSERT_EQ(r.size(), 2u);
    int32_t a, b;
    std::memcpy(&a, r[0].payload.data(), 4);
    std::memcpy(&b, r[1].payload.data(), 4);
    EXPECT_EQ(a, 2);
    // Text that is not a number is not refused: "abc" is sent as 0.
    EXPECT_EQ(b, 0);
}

} // namespace
