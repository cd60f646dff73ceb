// A whole request read in process: the CGI environment, the access gate, routing, the body
// readers and the upload road. Input: lines NAME=VALUE (CGI variables), an empty line, the
// body. "@SID@" in HTTP_COOKIE stands for a live session id.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_system.h"
#include "tests/support/fuzz_root.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/request.h"
#include "webcgi/frontend/session.h"
#include "webcgi/frontend/webres.h"

namespace {

const char *const kVariables[] = {
    "REQUEST_METHOD", "PATH_INFO",    "QUERY_STRING", "CONTENT_TYPE", "CONTENT_LENGTH",
    "HTTP_COOKIE",    "HTTP_ORIGIN",  "HTTP_REFERER", "HTTP_HOST",    "REMOTE_ADDR",
    "HTTP_SEC_FETCH_SITE",
};

// Reads its data and removes an upload it was given, as a handler that takes the file would.
void consume(char *data)
{
    std::string text = data;
    std::string path = text.substr(0, text.find(" & "));
    if (path.compare(0, fuzz_root().size() + 5, fuzz_root() + "/tmp/") == 0)
        ::unlink(path.c_str());
    std::fputs(data, cgiOut);
}

const WebResEntry kTable[] = {
    {"/echo", consume, web_right::any_session, web_upload::stored}, {"/1000", consume, web_right::any_session, web_upload::stored}, {"/1010", consume, web_right::any_session, web_upload::stored}, {"/6082", consume, web_right::any_session, web_upload::stored},
    {"/2079", consume, web_right::any_session, web_upload::stored}, {"/1019", consume, web_right::any_session, web_upload::stored}, {"/oem", consume, web_right::any_session, web_upload::stored},  {"/up", consume, web_right::any_session, web_upload::stored},
};

__attribute__((constructor)) void register_table(void) { WebResRegister(kTable, sizeof kTable / sizeof kTable[0]); }

const std::string &session_id(void)
{
    static std::string id = [] {
        fuzz_root();
        char sid[CGI_SESSION_ID_LEN + 1];
        // The session of an enabled administrator, as the access gate requires.
        qv_mkdirs((fuzz_root() + "/mnt/nand/app").c_str());
        if (qvdb_init_file(qvpath::kDatabase) != 0 ||
            write_admin_user(qvpath::kDatabase, "fuzz", "21232f297a57a5a743894a0e4a801fc3") != 0 ||
            cgi_session_create(nullptr, "fuzz", 0, 0, 0, sid) != 0)
            abort();
        return std::string(sid);
    }();
    return id;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &sid = session_id();
    for (const char *v : kVariables)
        unsetenv(v);

    std::string input(reinterpret_cast<const char *>(data), size);
    size_t pos = 0;
    while (pos < input.size()) {
        size_t end = input.find('\n', pos);
        if (end == std::string::npos)
            end = input.size();
        std::string line = input.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty())
            break;
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string name = line.substr(0, eq), value = line.substr(eq + 1).c_str();
        if (name == "HTTP_COOKIE")
            for (size_t at; (at = value.find("@SID@")) != std::string::npos;)
                value.replace(at, 5, sid);
        for (const char *v : kVariables)
            if (name == v)
                setenv(v, value.c_str(), 1);
    }
    std::string body = pos < input.size() ? input.substr(pos) : std::string();
    FILE *in = body.empty() ? nullptr : fmemopen(body.data(), body.size(), "rb");
    cgi_process_request(in, fuzz_null_out());
    if (in)
        std::fclose(in);
    return 0;
}
