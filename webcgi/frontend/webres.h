#pragma once
// Registry of web resources: each module adds its static table before main.

#include <cstdint>

#define MAX_WEBREQ_COUNT 512

typedef void (*WebResHandler)(char *data);

struct WebResEntry {
    char path[8]; // at most seven characters
    WebResHandler handler;
};

int WebResRegister(const WebResEntry *table, int count);
int WebResUnregister(const WebResEntry *table, int count);
const WebResEntry *FindWebRes(const char *path);
int DispatchWebReq(const char *path, char *data);

// Number of used slots (for tests and checks).
int WebResCount(void);
