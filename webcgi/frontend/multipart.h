#pragma once
// Multipart form reader: the body of a "multipart/form-data" POST split into form entries;
// parts with a file name go to temporary files, the others stay in memory.

#include <cstddef>
#include <cstdio>
#include <ctime>

struct FormEntry {
    char *attr;            // the part's field name
    char *value;           // data of a memory part, NUL-terminated; "" for a file part
    int value_length;      // data bytes (written to the file for a file part)
    char *file_name;       // the client's file name, possibly ""
    char *content_type;    // without parameters, possibly ""
    char *temp_file_name;  // "" for memory parts
    FormEntry *next;
};

#define MP_RING_SIZE 1024

// The reader's input is explicit: the body's stream, its length and the boundary, so that
// nothing of the CGI environment is read here.
struct MultipartReader {
    char ring[MP_RING_SIZE];  // put-back bytes, delivered before new input
    int read_pos;
    int write_pos;
    int offset;               // body bytes delivered to the parser
    FILE *in;                 // the body (null: none)
    long length;              // bytes of the body; never read past
    const char *boundary;     // without its leading "--" (null: "")
};

// Results of the parse and the boundary reader.
#define cgiParseSuccess 0
#define cgiParseMemory 1
#define cgiParseIO 2

// Results of cgiFormFileName.
#define cgiFormSuccess 0
#define cgiFormTruncated 1
#define cgiFormNotFound 4
#define cgiFormNoFileName 8

// Parses a body of length bytes from in, split at boundary, into the form entries.
int cgiParseMultipartBody(FILE *in, long length, const char *boundary);

int mpRead(MultipartReader *r, char *buf, int len);
// Returns 0, or -1 when the ring would overflow (nothing is pushed then).
int mpPutBack(MultipartReader *r, const char *data, int len);
int mpReadToBoundary(MultipartReader *r, FILE *file, char **data, int *length, int first);
int mpReadHeaderLine(MultipartReader *r, char *name, int name_size, char *value, int value_size);
void mpParseHeaderValue(const char *text, char *main, int main_size, const char **attr_names,
                        char **attr_values, int attr_size);

// Creates a new temporary file from the mapped "/tmp/cgicXXXXXX", mode 0600, and opens it
// through its own descriptor. path receives the real path. 0, or 2 (nothing left behind).
int cgiMakeTempFile(char *path, size_t size, FILE **file);

FormEntry *cgiFindFormEntry(const char *name);
FormEntry *cgiFindNextFormEntry(void);
int cgiFormFileName(const char *name, char *out, int size);
// The first entry of the list (null when empty).
FormEntry *cgiFormEntries(void);
void cgiReleaseResources(void);

int cgiStrEqualNoCase(const char *a, const char *b);
int cgiStrStartsNoCase(const char *a, const char *b);
