/*
 * Splits a multipart form body into a list of entries, keeping plain fields in memory and parts
 * with a file name in temporary files. cgiParseMultipartBody skips to the first boundary, then for
 * each part reads the header lines, copies the data up to the next boundary and appends an entry.
 * Input passes through mpRead, and mpPutBack returns bytes read too far, so both must keep the
 * body offset in step. The list and the search position are process-wide and unlocked; entries
 * stay valid until cgiReleaseResources, which also deletes the temporary files.
 */
#include "webcgi/frontend/multipart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/paths.h"
#include "common/text.h"

#define MP_FIELD_SIZE 1024

static FormEntry *g_form_entries;
static FormEntry *g_find_pos;
static char g_find_name[MP_FIELD_SIZE];

// The cast matters: a byte above 127 may be a negative char, which isspace does not accept.
static int is_space(char c) { return std::isspace(static_cast<unsigned char>(c)); }

// Serves put-back bytes first, then the stream. Returns the bytes delivered, which may be fewer
// than len; -1 means the whole body was already consumed, 0 that the stream gave nothing although
// the body should hold more.
int mpRead(MultipartReader *r, char *buf, int len)
{
    if (len <= 0)
        return 0;
    int got = 0;
    while (got < len && r->read_pos != r->write_pos) {
        buf[got++] = r->ring[r->read_pos];
        r->read_pos = (r->read_pos + 1) % MP_RING_SIZE;
    }
    // The offset does not yet include the ring bytes just taken, so they are subtracted too:
    // length 100, offset 95 and 3 bytes from the ring leave 2 to read.
    if (got < len) {
        // Never ask the input for more than the body holds: the web server need not close it.
        long remaining = r->length - r->offset - got;
        if (got == 0 && remaining <= 0)
            return -1;
        if (remaining > 0 && r->in) {
            size_t want = static_cast<size_t>(len - got);
            if (static_cast<long>(want) > remaining)
                want = static_cast<size_t>(remaining);
            got += static_cast<int>(std::fread(buf + got, 1, want, r->in));
        }
    }
    r->offset += got;
    return got;
}

int mpPutBack(MultipartReader *r, const char *data, int len)
{
    // Equal positions mean an empty ring, so one slot must stay free. Only read_pos moves,
    // backwards: putting back "ab" before an outstanding "cd" makes the next reads give "abcd".
    int outstanding = (r->write_pos - r->read_pos + MP_RING_SIZE) % MP_RING_SIZE;
    if (len < 0 || outstanding + len > MP_RING_SIZE - 1)
        return -1;
    // Put in front of what is still outstanding: these bytes came earlier in the body.
    r->read_pos = (r->read_pos - len + MP_RING_SIZE) % MP_RING_SIZE;
    for (int i = 0; i < len; ++i)
        r->ring[(r->read_pos + i) % MP_RING_SIZE] = data[i];
    r->offset -= len;
    return 0;
}

namespace {

// Where a part's bytes go: to the file if there is one, else to the growing buffer, else nowhere,
// with len still counting.
struct Sink {
    FILE *file;
    char *buf;
    size_t cap;  // doubles past what an int holds for a part near the largest body
    int len;     // the body's length is an int, so is any part of it
};

int emit(Sink *s, char c)
{
    if (s->file) {
        // A failed write is not noticed here; it stays in the stream's error flag, which
        // mpReadToBoundary tests at the end.
        std::fputc(c, s->file);
        ++s->len;
        return 0;
    }
    if (!s->buf) {
        ++s->len;
        return 0;
    }
    // Keeps room for the closing NUL: with cap 256 and len 255 the buffer grows to 512 before the
    // byte is stored. On failure the old block stays in the sink for the caller to free.
    if (static_cast<size_t>(s->len) + 1 >= s->cap) {
        if (s->cap > static_cast<size_t>(INT_MAX))
            return -1;
        char *nb = static_cast<char *>(std::realloc(s->buf, s->cap * 2));
        if (!nb)
            return -1;
        s->buf = nb;
        s->cap *= 2;
    }
    s->buf[s->len++] = c;
    return 0;
}

} // namespace

// Copies data up to the next boundary and consumes the boundary. A buffer handed out through data
// is NUL-terminated and the caller's to free; since the data may hold NULs itself, length is the
// real size.
int mpReadToBoundary(MultipartReader *r, FILE *file, char **data, int *length, int first)
{
    char text[MP_FIELD_SIZE];
    // The line break before a boundary belongs to the delimiter, not to the data. The first
    // boundary may open the body without one, so for boundary X the search is for "--X" first and
    // "\r\n--X" afterwards.
    qv_format(text, sizeof text, "\r\n--%s", r->boundary ? r->boundary : "");
    const char *b = first ? text + 2 : text;
    const int blen = static_cast<int>(std::strlen(b));

    Sink s{file, nullptr, 0, 0};
    if (!file && data) {
        s.buf = static_cast<char *>(std::malloc(256));
        if (!s.buf)
            return cgiParseMemory;
        s.cap = 256;
    }
    if (data)
        *data = nullptr;
    if (length)
        *length = 0;

    int rc = cgiParseSuccess;
    int matched = 0;
    while (matched < blen) {
        char c;
        if (mpRead(r, &c, 1) != 1) {
            rc = cgiParseIO;
            break;
        }
        if (c == b[matched]) {
            ++matched;
            continue;
        }
        if (matched == 0) {
            if (emit(&s, c) != 0) {
                rc = cgiParseMemory;
                break;
            }
            continue;
        }
        // A partial match: its first byte is data, the rest is scanned again.
        char back[MP_FIELD_SIZE];
        // The matched bytes equal the start of b, so they are rebuilt from it. For data
        // "\r\r\n--X" the second "\r" breaks the match: one "\r" is emitted, the other is put back
        // and starts the real match.
        std::memcpy(back, b + 1, static_cast<size_t>(matched - 1));
        back[matched - 1] = c;
        if (emit(&s, b[0]) != 0 || mpPutBack(r, back, matched) != 0) {
            rc = cgiParseMemory;
            break;
        }
        matched = 0;
    }
    if (rc == cgiParseSuccess) {
        // The line end after a boundary is swallowed, so the next read starts at the part's
        // headers.
        char two[2];
        if (mpRead(r, two, 2) != 2)
            rc = cgiParseIO;
        else if (!(two[0] == '\r' && two[1] == '\n') && two[0] == '-')
            mpPutBack(r, two, 2);  // the closing "--", for the caller
    }
    if (rc == cgiParseSuccess && file && std::ferror(file))
        rc = cgiParseIO;
    if (rc != cgiParseSuccess) {
        std::free(s.buf);
        return rc;
    }
    if (s.buf) {
        s.buf[s.len] = '\0';
        // If shrinking fails the larger block is still valid and is handed out instead.
        if (char *shrunk = static_cast<char *>(std::realloc(s.buf, static_cast<size_t>(s.len) + 1)))
            s.buf = shrunk;
        *data = s.buf;
    }
    if (length)
        *length = s.len;
    return cgiParseSuccess;
}

// Returns 1 only for a line that ended and gave both a name and a value. The blank line after the
// headers gives 0, which stops the caller's loop. Overlong names and values are cut but read to
// the line's end.
int mpReadHeaderLine(MultipartReader *r, char *name, int name_size, char *value, int value_size)
{
    int nl = 0, vl = 0, name_seen = 0, in_value = 0, skip_ws = 0, ended = 0;
    for (;;) {
        char c;
        if (mpRead(r, &c, 1) != 1)
            break;
        if (c == '\r') {
            char d;
            // A lone "\r" ends the line too; the byte after it then belongs to what follows.
            if (mpRead(r, &d, 1) == 1 && d != '\n')
                mpPutBack(r, &d, 1);
            ended = 1;
            break;
        }
        if (c == '\n') {
            ended = 1;
            break;
        }
        if (!in_value) {
            if (c == ':' && name_seen) {
                in_value = skip_ws = 1;
                continue;
            }
            // Blanks are dropped anywhere in the name, so "Content-Type :" still gives
            // "Content-Type".
            if (is_space(c))
                continue;
            name_seen = 1;
            if (nl < name_size - 1)
                name[nl++] = c;
        } else {
            // Every further ":" is dropped with the blanks after it.
            if (c == ':') {
                skip_ws = 1;
                continue;
            }
            if (skip_ws && is_space(c))
                continue;
            skip_ws = 0;
            if (vl < value_size - 1)
                value[vl++] = c;
        }
    }
    if (name_size > 0)
        name[nl] = '\0';
    if (value_size > 0)
        value[vl] = '\0';
    return ended && nl > 0 && vl > 0;
}

// Copies a quoted text or the text up to the next ";" into out (cut), and returns the
// position of the next ";" or the end.
static const char *read_header_word(const char *p, char *out, int size)
{
    int n = 0;
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') {
            // A null out only moves past the word, as for attributes nobody asked for.
            if (out && n < size - 1)
                out[n++] = *p;
            ++p;
        }
        while (*p && *p != ';')
            ++p;
    } else {
        while (*p && *p != ';') {
            if (out && n < size - 1)
                out[n++] = *p;
            ++p;
        }
    }
    if (out && size > 0)
        out[n] = '\0';
    return p;
}

// Splits a value such as form-data; name="a"; filename="b.txt" into main "form-data" and the
// attributes "a" and "b.txt". attr_names ends with a null, and attr_values holds a buffer of
// attr_size bytes for each name.
void mpParseHeaderValue(const char *text, char *main, int main_size, const char **attr_names,
                        char **attr_values, int attr_size)
{
    // Cleared first, so an attribute that the header lacks reads as "".
    if (attr_names && attr_values)
        for (int i = 0; attr_names[i]; ++i)
            if (attr_size > 0)
                attr_values[i][0] = '\0';
    const char *p = text;
    while (is_space(*p))
        ++p;
    p = read_header_word(p, main, main_size);
    while (*p == ';') {
        ++p;
        while (is_space(*p))
            ++p;
        char name[MP_FIELD_SIZE];
        int n = 0;
        while (std::isalnum(static_cast<unsigned char>(*p))) {
            if (n < MP_FIELD_SIZE - 1)
                name[n++] = *p;
            ++p;
        }
        name[n] = '\0';
        while (is_space(*p))
            ++p;
        // Parsing stops at the first parameter without "=" after its alphanumeric name;
        // "filename*=x" stops at the "*". Attributes found before it are kept.
        if (*p != '=')
            return;
        ++p;
        while (is_space(*p))
            ++p;
        char *target = nullptr;
        if (attr_names && attr_values)
            for (int i = 0; attr_names[i]; ++i)
                if (cgiStrEqualNoCase(name, attr_names[i])) {
                    target = attr_values[i];
                    break;
                }
        p = read_header_word(p, target, attr_size);
    }
}

int cgiMakeTempFile(char *path, size_t size, FILE **file)
{
    *file = nullptr;
    if (qv_map_path(qvpath::kUploadTemplate, path, size) != 0)
        return cgiParseIO;
    // The descriptor of mkstemp is the only way in: the name is never opened again.
    int fd = ::mkostemp(path, O_CLOEXEC);
    if (fd < 0)
        return cgiParseIO;
    // Until fdopen succeeds the descriptor must be closed here; afterwards it belongs to *file.
    if (::fchmod(fd, 0600) != 0 || !(*file = ::fdopen(fd, "w+b"))) {
        ::unlink(path);
        ::close(fd);
        return cgiParseIO;
    }
    return cgiParseSuccess;
}

// Accepts a half-filled entry, as its memory starts zeroed. The temporary file itself is left to
// the caller to delete.
static void free_entry(FormEntry *e)
{
    if (!e)
        return;
    std::free(e->attr);
    std::free(e->value);
    std::free(e->file_name);
    std::free(e->content_type);
    std::free(e->temp_file_name);
    std::free(e);
}

// Appends the body's parts to the list. On an error the entries finished before it stay there
// until cgiReleaseResources.
int cgiParseMultipartBody(FILE *in, long length, const char *boundary)
{
    if (length <= 0)
        return cgiParseSuccess;
    MultipartReader r{};
    r.in = in;
    r.length = length;
    r.boundary = boundary;
    int rc = mpReadToBoundary(&r, nullptr, nullptr, nullptr, 1);
    if (rc == cgiParseIO)
        return cgiParseSuccess;  // no boundary at all: an empty submission
    if (rc != cgiParseSuccess)
        return rc;

    // Starting at the list's end keeps the parts in body order, after entries from an earlier
    // call.
    FormEntry **tail = &g_form_entries;
    while (*tail)
        tail = &(*tail)->next;

    static const char *const kDispositionAttrs[] = {"name", "filename", nullptr};
    for (;;) {
        char disposition[MP_FIELD_SIZE] = "", field[MP_FIELD_SIZE] = "", file_name[MP_FIELD_SIZE] = "";
        char content_type[MP_FIELD_SIZE] = "";
        char two[2];
        // "--" after a boundary closes the body; other bytes are the start of a header line and go
        // back.
        if (mpRead(&r, two, 2) != 2 || (two[0] == '-' && two[1] == '-'))
            return cgiParseSuccess;
        mpPutBack(&r, two, 2);

        char hname[MP_FIELD_SIZE], hvalue[MP_FIELD_SIZE];
        while (mpReadHeaderLine(&r, hname, sizeof hname, hvalue, sizeof hvalue)) {
            if (cgiStrEqualNoCase(hname, "Content-Disposition")) {
                // Same order as kDispositionAttrs: name goes to field, filename to file_name.
                char *values[] = {field, file_name};
                mpParseHeaderValue(hvalue, disposition, sizeof disposition,
                                   const_cast<const char **>(kDispositionAttrs), values, MP_FIELD_SIZE);
            } else if (cgiStrEqualNoCase(hname, "Content-Type")) {
                mpParseHeaderValue(hvalue, content_type, sizeof content_type, nullptr, nullptr, 0);
            }
        }
        if (!cgiStrEqualNoCase(disposition, "form-data"))
            continue;

        char temp_path[4096] = "";
        FILE *file = nullptr;
        // Only a non-empty file name makes a temporary file. A file input left blank is sent with
        // an empty one, so it stays in memory.
        if (file_name[0] && cgiMakeTempFile(temp_path, sizeof temp_path, &file) != cgiParseSuccess)
            return cgiParseIO;
        // Must start null: mpReadToBoundary leaves it untouched when its first allocation fails,
        // and the error path frees it.
        char *data = nullptr;
        int length = 0;
        rc = mpReadToBoundary(&r, file, file ? nullptr : &data, &length, 0);
        // fclose writes out what is still buffered, so a full disk may show only here. An earlier
        // error code is kept.
        if (file && std::fclose(file) != 0 && rc == cgiParseSuccess)
            rc = cgiParseIO;
        if (rc != cgiParseSuccess) {
            if (file)
                ::unlink(temp_path);
            std::free(data);
            return rc;
        }

        FormEntry *e = static_cast<FormEntry *>(std::calloc(1, sizeof(FormEntry)));
        if (e) {
            e->attr = strdup(field);
            // The entry takes over the buffer, and data is cleared so that a later failure frees
            // it once. A file part gets the value "", while value_length is the size written to
            // its file.
            e->value = data ? data : strdup("");
            data = nullptr;
            e->value_length = length;
            e->file_name = strdup(file_name);
            e->content_type = strdup(content_type);
            e->temp_file_name = strdup(temp_path);
        }
        // The entry is not linked yet, so cgiReleaseResources would miss it: its memory and file
        // must go here.
        if (!e || !e->attr || !e->value || !e->file_name || !e->content_type || !e->temp_file_name) {
            free_entry(e);
            std::free(data);
            if (temp_path[0])
                ::unlink(temp_path);
            return cgiParseMemory;
        }
        *tail = e;
        tail = &e->next;
    }
}

FormEntry *cgiFormEntries(void) { return g_form_entries; }

// Finds the first entry whose name matches exactly, case included, and remembers name and position
// for cgiFindNextFormEntry.
FormEntry *cgiFindFormEntry(const char *name)
{
    qv_copy_text(g_find_name, name);
    for (FormEntry *e = g_form_entries; e; e = e->next)
        if (name && std::strcmp(e->attr, name) == 0)
            return g_find_pos = e;
    g_find_pos = nullptr;
    return nullptr;
}

FormEntry *cgiFindNextFormEntry(void)
{
    if (!g_find_pos)
        return nullptr;
    for (FormEntry *e = g_find_pos->next; e; e = e->next)
        if (std::strcmp(e->attr, g_find_name) == 0)
            return g_find_pos = e;
    // Once the matches run out, further calls give null until a new cgiFindFormEntry.
    g_find_pos = nullptr;
    return nullptr;
}

int cgiFormFileName(const char *name, char *out, int size)
{
    // This moves the shared search position, so a call in the middle of a cgiFindNextFormEntry
    // walk restarts that walk at this name.
    FormEntry *e = cgiFindFormEntry(name);
    if (!e) {
        if (out && size > 0)
            out[0] = '\0';
        return cgiFormNotFound;
    }
    int cut = 0;
    if (out && size > 0)
        cut = qv_copy_text_len(out, static_cast<size_t>(size), e->file_name, std::strlen(e->file_name));
    if (!e->file_name[0])
        return cgiFormNoFileName;
    return cut ? cgiFormTruncated : cgiFormSuccess;
}

void cgiReleaseResources(void)
{
    FormEntry *e = g_form_entries;
    while (e) {
        // The next pointer and the file's name are both needed before free_entry releases them.
        FormEntry *next = e->next;
        if (e->temp_file_name && e->temp_file_name[0])
            ::unlink(e->temp_file_name);
        free_entry(e);
        e = next;
    }
    // With both cleared, lookups find nothing and a second call does nothing.
    g_form_entries = nullptr;
    g_find_pos = nullptr;
}

int cgiStrEqualNoCase(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (std::isalpha(ca) ? std::tolower(ca) != std::tolower(cb) : ca != cb)
            return 0;
        // Reached only with equal characters, so a NUL here ends both texts.
        if (!ca)
            return 1;
    }
}

int cgiStrStartsNoCase(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        // Tested before comparing, so an empty b matches every text. A shorter a fails at its NUL
        // and is not read beyond it.
        if (!cb)
            return 1;
        if (std::isalpha(ca) ? std::tolower(ca) != std::tolower(cb) : ca != cb)
            return 0;
    }
}
