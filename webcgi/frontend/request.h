#pragma once
// Request entry: the top of the front end, above the environment it reads.

#include <cstdio>

void cgiDealGet(void);
void cgiDealPost(void);

// One whole request: environment, access gate, routing, handler, release of uploads.
// main runs it with standard input and output; tests and fuzzers run it in process.
// Returns main's result: 0, or -1 when a multipart body cannot be parsed.
int cgi_process_request(FILE *in, FILE *out);
