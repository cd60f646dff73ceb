#pragma once
// Answer writers, debug log, operation-log record and the acting user.

#include <cstdint>

#include "common/record.h"

// Answer kinds.
#define CGI_ANSWER_TEXT 0
#define CGI_ANSWER_JSON 1
// No answer (where a handler may answer nothing).
#define CGI_ANSWER_NONE (-1)

// A request has one answer: once cgi_answer_begin opened it, the first writer call writes
// and every later one (a second answer of the core service, a notice under another
// decoder's code) writes nothing, returns -1 and leaves a debug-log line. Outside a request
// (decoders driven directly) each call writes.
int cgi_writeback_webserver(int kind, const char *text);
int cgi_error_to_webserver(int kind);
// Opens the request whose one answer the writers give (the request entry calls it).
void cgi_answer_begin(void);

// Debug log "/mnt/nand/cgi_log.txt".
int cgi_log(const char *file, int line, const char *func, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
#define CGI_LOG(...) cgi_log(__FILE__, __LINE__, "", __VA_ARGS__)

// Operation-log record of request 3485 (REQ_OP_LOG_ADD).
#define REQ_OP_LOG_ADD 3485

struct op_log_info {
    int32_t main_type;      // 4 operation, 32 exception
    int32_t reserved0;
    int64_t sub_type;
    int32_t reserved1;
    int32_t time;           // filled by the core service
    int32_t param_type;
    int32_t remote;         // 1: from the web
    int32_t chnid;          // channel + 1, 0 for none
    char ip[46];
    char user[64];
    uint8_t reserved2[2];
    int32_t detail_len;
    char detail[512];
    uint8_t reserved3[8];
};
QV_RECORD(op_log_info, 672);
QV_OFFSET(op_log_info, main_type, 0);
QV_OFFSET(op_log_info, reserved0, 4);
QV_OFFSET(op_log_info, sub_type, 8);
QV_OFFSET(op_log_info, reserved1, 16);
QV_OFFSET(op_log_info, time, 20);
QV_OFFSET(op_log_info, param_type, 24);
QV_OFFSET(op_log_info, remote, 28);
QV_OFFSET(op_log_info, chnid, 32);
QV_OFFSET(op_log_info, ip, 36);
QV_OFFSET(op_log_info, user, 82);
QV_OFFSET(op_log_info, reserved2, 146);
QV_OFFSET(op_log_info, detail_len, 148);
QV_OFFSET(op_log_info, detail, 152);
QV_OFFSET(op_log_info, reserved3, 664);

int cgi_init_log_info(op_log_info *rec);

// The acting user's name into a 64-byte buffer: the live session's user, else the
// "userName" cookie. -1 and buf untouched when there is none.
int get_current_username(char *buf);
