#include <cstdarg>
#include "webcgi/frontend/answer.h"
// Placeholder until the debug log lands.
int cgi_log(const char *, int, const char *, const char *, ...) { return 0; }
