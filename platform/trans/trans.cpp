/*
 * Holds the texts of one language in a single map shared by the whole process. trans_init replaces
 * the map and fills it from a file, trans_get_value copies texts out of it, and trans_deinit frees
 * it. The map has no lock, so a load or release must not overlap a lookup. The disk check at the
 * end is independent of the map and reads a constant table.
 */
#include "platform/trans/trans.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "common/paths.h"
#include "common/text.h"

namespace {

std::map<int64_t, std::string> *g_texts = nullptr;

} // namespace

bool trans_language_valid(const char *language)
{
    if (!language)
        return false;
    size_t n = std::strlen(language);
    if (n < 1 || n > 31)
        return false;
    for (size_t i = 0; i < n; i++) {
        char c = language[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

int trans_init(const char *language)
{
    // The old texts go before the new name is checked, so a failed load leaves an empty map and
    // not the previous language.
    trans_deinit();
    g_texts = new std::map<int64_t, std::string>();
    // The name becomes part of a path. The accepted characters include neither a slash nor a dot,
    // so it cannot lead out of the translation folder.
    if (!trans_language_valid(language))
        return -1;
    std::string path = qv_path(qvpath::kTransDir) + "/" + language + ".txt";
    FILE *f = std::fopen(path.c_str(), "re");
    if (!f)
        return -1;
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
        // Splitting at the first "=" lets the text itself contain more of them.
        char *eq = std::strchr(line, '=');
        if (!eq)
            continue;
        *eq = '\0';
        char *end = nullptr;
        long long key = std::strtoll(line, &end, 10);
        // Everything before the "=" must be a number: "12=Yes" is stored under 12, while "12a=Yes"
        // and "=Yes" are skipped.
        if (end == line || *end != '\0')
            continue;
        std::string text(eq + 1);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        (*g_texts)[key] = text;
    }
    std::fclose(f);
    return 0;
}

const char *trans_get_value(int64_t key, char *buf, size_t size)
{
    if (!buf || size == 0)
        return buf;
    buf[0] = '\0';
    if (g_texts) {
        auto it = g_texts->find(key);
        if (it != g_texts->end())
            qv_copy_text(buf, size, it->second.c_str());
    }
    return buf;
}

void trans_deinit(void)
{
    // Deleting a null pointer does nothing, so this may run before any load or twice in a row.
    delete g_texts;
    g_texts = nullptr;
}

namespace {

// Sub types whose channel field holds a disk number: the disk exceptions and the disk
// information records.
struct disk_sub_range {
    int32_t main_type;
    int64_t first;
    int64_t last;
};
constexpr disk_sub_range kDiskSubTypes[] = {
    {8, 503, 506},   // disk information: format, add, remove, state
    {32, 402, 405},  // disk full, disk error, no disk, disk lost
};

} // namespace

int log_channo_is_disk(int32_t main_type, int64_t sub_type)
{
    // Both ends of a range count: main type 32 with sub type 405 gives 1, with 406 it gives 0.
    for (const disk_sub_range &r : kDiskSubTypes)
        if (r.main_type == main_type && sub_type >= r.first && sub_type <= r.last)
            return 1;
    return 0;
}
