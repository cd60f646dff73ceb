#pragma once
// Who acts in this request, and the operation-log record that names them.

#include "common/op_log.h"

// The acting user's name into a 64-byte buffer: the live session's user, else the
// "userName" cookie. -1 and buf untouched when there is none.
int get_current_username(char *buf);

// Clears rec and fills main type 4, "from the web", this request's user and address.
int cgi_init_log_info(op_log_info *rec);
