// Partition records in the boot environment and the partitions' devices.
#include "update/ptable.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/fileio.h"
#include "common/paths.h"
#include "common/text.h"
#include "update/fw_env.h"
#include "update/split.h"

// Each name serves both as the boot-environment variable and as the quoted name looked up in
// /proc/mtd. The order must follow part_index.
const char *const g_part_names[PART_COUNT + 1] = {"uboot", "env", "logo", "ker1", "ker2", "fs1",
                                                  "fs2",   "cfg", "oem",  "rsd",  "all"};

// get_env_mtd_table reads this same layout back with sscanf, so the labels, the tabs and the
// number bases must change in both places together.
int format_part_record(const env_part_entry *rec, char out[128])
{
    return qv_format(out, 128, "name:%s\tver:0x%08x\tsize:%u\tdate:0x%08x ", rec->name, rec->version, rec->size,
                     rec->date) == 0
               ? 0
               : -1;
}

int parse_dotted_version(const char *text, uint32_t *out)
{
    int a, b, c, d;
    if (!text || std::sscanf(text, "%2d.%2d.%2d.%2d", &a, &b, &c, &d) != 4 || a < 0 || b < 0 || c < 0 || d < 0)
        return -1;
    *out = static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(c) << 8 |
           static_cast<uint32_t>(d);
    return 0;
}

int set_env_partition(const env_part_entry *rec)
{
    char text[128];
    format_part_record(rec, text);
    char name[sizeof rec->name];
    // The record's own name picks the variable it is stored under.
    qv_copy_text(name, sizeof name, rec->name);
    return hs_setenv(name, text);
}

int get_env_mtd_table(env_mtd_table *out)
{
    // Whatever the environment does not supply stays zero or empty.
    std::memset(out, 0, sizeof *out);
    for (int i = 0; i < PART_COUNT; ++i) {
        env_part_entry *e = &out->part[i];
        qv_copy_text(e->name, g_part_names[i]);
        const char *v = hs_getenv(g_part_names[i]);
        if (!v)
            continue;
        char name[32];
        unsigned ver, size, date;
        // Fields are read in order and n tells how many were understood, so a damaged record still
        // yields its leading fields. The width 31 leaves room for the terminator in name.
        int n = std::sscanf(v, "name:%31[^\t]\tver:0x%x\tsize:%u\tdate:0x%x", name, &ver, &size, &date);
        if (n >= 1)
            qv_copy_text(e->name, name);
        if (n >= 2)
            e->version = ver;
        if (n >= 3)
            e->size = size;
        if (n >= 4)
            e->date = date;
    }
    // A missing variable leaves an empty line, in which run_update finds no "=fs" or "ker" and
    // stops.
    if (const char *v = hs_getenv("bootargs"))
        qv_copy_text(out->bootargs, v);
    if (const char *v = hs_getenv("bootcmd"))
        qv_copy_text(out->bootcmd, v);

    // Boot loaders that predate the record keep their version in "ver" only.
    env_part_entry *ub = &out->part[PART_UBOOT];
    const char *ver = hs_getenv("ver");
    const char *at = ver ? std::strstr(ver, "71.") : nullptr;
    // Byte c being zero marks a record without a usable version; only then is the text from "71."
    // onward in "ver" parsed.
    if (((ub->version >> 8) & 0xFF) == 0 && at) {
        uint32_t parsed;
        if (parse_dotted_version(at, &parsed) != 0) {
            // A text that does not parse leaves the stored record alone: writing 0 would
            // make every image fail the platform check.
            std::fprintf(stderr, "uboot version format invalid, eg: xx.xx.xx.xx\n");
        } else if (parsed != ub->version) {
            // Updates the caller's table and the stored record together, so that the two agree.
            ub->version = parsed;
            set_env_partition(ub);
        }
    }
    return 0;
}

int get_part_name(int index, char *out)
{
    if (index < 0 || index >= PART_COUNT || !out)
        return -1;
    // The caller's buffer needs at least 6 bytes, for "uboot" and its terminator.
    std::strcpy(out, g_part_names[index]);
    return 0;
}

// Fails only when the list cannot be read. A partition without a matching line keeps the bare
// "/dev/" as its device and the result is still 0, so callers must look at dev to tell.
int get_mtd_info(mtd_part_info out[PART_COUNT])
{
    std::string text;
    if (qv_read_file(qv_path(qvpath::kProcMtd).c_str(), &text) != 0) {
        std::fprintf(stderr, "popen /proc/mtd: %s\n", std::strerror(errno));
        return -1;
    }
    for (int i = 0; i < PART_COUNT; ++i) {
        std::memset(&out[i], 0, sizeof out[i]);
        qv_copy_text(out[i].name, g_part_names[i]);
        qv_copy_text(out[i].dev, "/dev/");
        // Lines read `mtd3: 00800000 00020000 "ker1"`; the quoted name must match whole, so
        // that "fs1" does not find a partition named "rootfs1".
        std::string quoted = std::string("\"") + g_part_names[i] + "\"";
        bool found = false;
        for_each_piece(text, '\n', [&](std::string line) {
            // The first accepted line wins; the walk goes on over the rest, which are skipped
            // here.
            if (found)
                return;
            // The name is compared at the end of the line, so trailing blanks would hide a match.
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.pop_back();
            size_t colon = line.find(':');
            // The length test must come before the compare: on a shorter line the unsigned
            // subtraction would wrap round.
            if (colon == std::string::npos || colon == 0 || line.size() < quoted.size() ||
                line.compare(line.size() - quoted.size(), quoted.size(), quoted) != 0)
                return;
            // The kernel names every device mtd<number>; anything else ("..", a path) is
            // no device to erase and write.
            std::string name = line.substr(0, colon);
            // More than three characters means at least one digit, so "mtd3" passes while "mtd"
            // and "mtd3ro" do not.
            if (name.size() > 3 && name.compare(0, 3, "mtd") == 0 &&
                name.find_first_not_of("0123456789", 3) == std::string::npos &&
                qv_copy_text(out[i].dev, ("/dev/" + name).c_str()) == 0)
                found = true;
            else
                qv_copy_text(out[i].dev, "/dev/");
        });
    }
    return 0;
}
