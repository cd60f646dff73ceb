#pragma once
// Runs a CGI program of the build (webcgi_sim, webcgi_echo_sim, ...) the way a web server
// does: a clean CGI environment, the body on standard input, a time limit. On the cross
// build the program runs under the emulator.

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct TestRoot;

struct CgiRequest {
    std::string method = "GET";
    std::string path;                          // PATH_INFO
    std::string query;                         // QUERY_STRING
    std::optional<std::string> content_type;   // unset when empty optional
    std::string body;
    // CONTENT_LENGTH: by default the body's size for a POST (unset for other methods);
    // a value given here is passed as it is; no_length leaves it unset.
    std::optional<std::string> content_length;
    bool no_length = false;
    std::string cookie;                        // HTTP_COOKIE, unset when empty
    std::string origin;                        // HTTP_ORIGIN, unset when empty
    std::string referer;                       // HTTP_REFERER, unset when empty
    std::string host = "127.0.0.1:8080";      // HTTP_HOST
    std::string remote_addr = "192.0.2.7";
    std::vector<std::pair<std::string, std::string>> env;  // further variables
};

struct CgiOptions {
    std::string program = "webcgi_sim";  // a program of the build's bin folder, or a path
    int timeout_ms = 30000;
    bool ignore_sigchld = false;          // start it with SIGCHLD ignored, as some servers do
    bool close_stdin = true;              // false: keep the input open after the body
    std::vector<std::string> args;        // command-line arguments (for tools)
};

struct CgiResult {
    int exit_status = -1;  // 0..255, or -1 when it did not exit normally
    int term_signal = 0;
    bool timed_out = false;
    std::string out;
    std::string err;
    long cpu_us = 0;       // user + system time of the process
};

CgiResult run_cgi(const TestRoot &root, const CgiRequest &req, const CgiOptions &opt = {});
// The same without a test root (QV_SIM_ROOT unset) or with a root folder given as text.
CgiResult run_cgi_in(const std::string &root_dir, const CgiRequest &req, const CgiOptions &opt = {});

// The program's full path in the build.
std::string qv_bin_path(const std::string &program);
// The emulator prefix ("" natively).
std::vector<std::string> qv_emulator(void);

// A CGI answer split at the first blank line.
struct CgiAnswer {
    bool complete = false;  // a header block ended by CR LF CR LF was found
    std::string headers;    // without the blank line
    std::string body;
};
CgiAnswer split_answer(const std::string &out);
// The value of header name (compared without case), or "" when absent.
std::string header_value(const std::string &headers, const std::string &name);
