#pragma once
// Decoding of the "/vb.htm" option text: name=value pairs joined by "&".

#define HTTP_OPTION_TEXT_MAX 255
#define HTTP_OPTION_FIELD 64
#define HTTP_OPTION_MAX 64

struct http_option_arg {
    char name[HTTP_OPTION_FIELD];
    char value[HTTP_OPTION_FIELD];
};

// The number of "=" in the first 255 characters of text (0 for null).
int get_httpoption_argnum(const char *text);
// Splits text into count records (zeroed first): 0, or -1 for count 0, count over
// HTTP_OPTION_MAX or a name or value over 63 characters.
int ui_decodeing(const char *text, http_option_arg *records, int count);
// 1 when the whole text is one of the names accepted without "=".
int is_httpoption_no_arg(const char *text);
// The bucket of a name: h = h * 37 + byte, wrapping in 32 bits, AND 63.
int hash_cal_value(const char *s);
