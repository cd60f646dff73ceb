// A module for front-end tests: its resources answer what the front end handed them, so
// that reading, routing, the gate and uploads are checked through the real program before
// any real handler exists. Linked only into webcgi_echo_sim.

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "common/fileio.h"
#include "common/spawn.h"
#include "webcgi/frontend/acting_user.h"
#include "webcgi/frontend/answer.h"
#include "webcgi/frontend/cgi_log.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/common_services.h"
#include "webcgi/frontend/json.h"
#include "webcgi/frontend/multipart.h"
#include "webcgi/frontend/webres.h"

namespace {

void echo(char *data) { cgi_writeback_webserver(CGI_ANSWER_TEXT, data); }

// The data string, then the file its first field names (when there is one).
void echo_upload(char *data)
{
    std::string text = data;
    std::string path = text.substr(0, text.find(" & "));
    std::string content;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && qv_read_file(path.c_str(), &content) == 0)
        text += "\n[file " + std::to_string(st.st_mode & 0777) + " " + content + "]";
    cgi_writeback_webserver(CGI_ANSWER_TEXT, text.c_str());
}

void echo_user(char *)
{
    char user[64] = "unchanged";
    int rc = get_current_username(user);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, (std::to_string(rc) + " " + user).c_str());
}

void echo_oplog(char *)
{
    op_log_info rec;
    cgi_init_log_info(&rec);
    char text[256];
    std::snprintf(text, sizeof text, "main=%d remote=%d chn=%d ip=%s user=%s", rec.main_type, rec.remote,
                  rec.chnid, rec.ip, rec.user);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, text);
}

void echo_json(char *data)
{
    int chn = -99;
    int rc = on_cgi_get_value_by_json(data, "chnid", &chn);
    cgi_writeback_webserver(CGI_ANSWER_JSON, (std::to_string(rc) + " " + std::to_string(chn)).c_str());
}

// The exit status of a program the handler runs ("false" exits with 1).
void echo_spawn(char *)
{
    const char *const argv[] = {"false", nullptr};
    cgi_writeback_webserver(CGI_ANSWER_TEXT, std::to_string(qv_run(argv)).c_str());
}

// A program run with the data string as its one argument, a command line run through
// web_system, and a program's captured output: what the simulation's runner makes of each.
void echo_run(char *data)
{
    const char *const argv[] = {"touch", data, nullptr};
    std::string out;
    const char *const capture[] = {"/usr/bin/uname", "-a", nullptr};
    int rc = qv_run(argv);
    int src = web_system("true -f");
    int crc = qv_run_capture(capture, &out);
    cgi_writeback_webserver(CGI_ANSWER_TEXT,
                            (std::to_string(rc) + " " + std::to_string(src) + " " + std::to_string(crc) + " " + out).c_str());
}

// The e-mail-link login's header writers with the data string as the cookie value.
void echo_cookie(char *data)
{
    int rc = cgiHeaderCookieSetString("sessionId", data, 600, "/", cgiServerAddr);
    int lrc = cgiHeaderLocation("/index.html");
    std::fprintf(cgiOut, "cookie=%d location=%d", rc < 0 ? -1 : 0, lrc < 0 ? -1 : 0);
}

void echo_log(char *data)
{
    CGI_LOG("%s", data);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "logged");
}

const WebResEntry kEchoTable[] = {
    {"/echo", echo, web_right::any_session},          {"/1000", echo, web_right::open},         {"/1018", echo, web_right::open},
    {"/1010", echo_upload, web_right::any_session, web_upload::stored},   {"/6082", echo_upload, web_right::any_session, web_upload::stored},  {"/2079", echo_upload, web_right::any_session, web_upload::stored},
    {"/1019", echo_upload, web_right::any_session, web_upload::stored},   {"/oem", echo_upload, web_right::any_session, web_upload::stored},   {"/upload", echo_upload, web_right::any_session, web_upload::stored},
    {"/user", echo_user, web_right::any_session},     {"/oplog", echo_oplog, web_right::any_session},  {"/json", echo_json, web_right::any_session},
    {"/spawn", echo_spawn, web_right::any_session},   {"/run", echo_run, web_right::any_session},   {"/cookie", echo_cookie, web_right::any_session}, {"/log", echo_log, web_right::any_session},
};

__attribute__((constructor)) void echo_webres_init(void)
{
    WebResRegister(kEchoTable, sizeof kEchoTable / sizeof kEchoTable[0]);
}

__attribute__((destructor)) void echo_webres_exit(void)
{
    WebResUnregister(kEchoTable, sizeof kEchoTable / sizeof kEchoTable[0]);
}

} // namespace
