#pragma once
// Upload reader: the data string of a multipart POST and the file it names.

#include <cstddef>

// The upload reader, run after a successful parse (for "/1010" without one).
void cgiDealUpload(void);
// True when PATH_INFO is one of the raw upload paths "/1010", "/6082", "/2079".
int cgiIsRawUploadPath(void);
int cgiGetQueryParam(const char *text, const char *key, char *out, int size);
// Stored-name cleaner: keeps [A-Za-z0-9._-], turns other printable bytes into "_", drops
// control bytes, "/" and "\"; refuses an empty name, one of size characters or more, one
// holding "..", and a result that is empty or begins with ".".
int cgiSanitizeFileName(char *out, unsigned size, const char *name);
