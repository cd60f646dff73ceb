// upfw_build: writes an upgrade image from part files.
//   upfw_build -o OUT [options] NAME=FILE[@a.b.c.d[@flag]] ...
// NAME is one of bld ker fs cmd jpg bld2 tool. Options:
//   --build-time TEXT, --version-text TEXT   the header's texts
//   --no-pad                                 parts are not padded to 2048 bytes
//   --bad-crc NAME                           a wrong CRC for that entry
//   --size NAME=N, --offset NAME=N           header values that differ from the data
//   --truncate N                             cut the image to N bytes
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/fileio.h"
#include "common/tool_args.h"
#include "tools/upfw_build/upfw_builder.h"

namespace {

// Reads the command line into part specs, header texts and pending overrides, then applies the
// overrides, has upfw_build assemble the image in memory, cuts it if asked and writes it out.
// Parts are read from disk while the arguments are parsed, so an unreadable file stops the run
// before any output is written. Usage errors exit with 2, file errors with 1.
const char kUsage[] = "usage: upfw_build -o OUT [--build-time T] [--version-text T] [--no-pad] [--bad-crc NAME]\n"
                      "                  [--size NAME=N] [--offset NAME=N] [--truncate N] NAME=FILE[@a.b.c.d[@flag]]...\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

// Returns the first part with that name's index, so if a name is given twice an override reaches
// only the first. An unknown name matches nothing, because main stores no part with a negative
// index. The pointer goes into parts and holds only while the vector isn't resized.
upfw_part_spec *find(std::vector<upfw_part_spec> &parts, const std::string &name)
{
    int idx = upfw_build_index(name.c_str());
    for (upfw_part_spec &p : parts)
        if (p.index == idx)
            return &p;
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    static const qv_tool_option kOptions[] = {{"-o", 1},       {"--build-time", 1}, {"--version-text", 1},
                                              {"--no-pad", 0}, {"--bad-crc", 1},    {"--size", 1},
                                              {"--offset", 1}, {"--truncate", 1}};
    int rc = qv_tool_args(argc, argv, kUsage, kOptions);
    if (rc >= 0)
        return rc;
    std::string out;
    upfw_build_texts texts;
    std::vector<upfw_part_spec> parts;
    // Overrides wait here as "option value" text, because an option may come before the part it
    // names.
    std::vector<std::string> knobs;
    bool pad = true;
    // Negative means no cut, which leaves 0 free to ask for an empty image.
    long truncate = -1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Steps i past the value, so the loop doesn't take it for a part.
        auto next = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "-o" || a == "--build-time" || a == "--version-text" || a == "--bad-crc" || a == "--size" ||
            a == "--offset" || a == "--truncate") {
            const char *v = next();
            if (!v)
                return usage();
            if (a == "-o")
                out = v;
            else if (a == "--build-time")
                texts.build_time = v;
            else if (a == "--version-text")
                texts.version = v;
            else if (a == "--truncate")
                truncate = std::strtol(v, nullptr, 0);
            else
                knobs.push_back(a + " " + v);
        } else if (a == "--no-pad") {
            // Only noted here and copied to all parts after the loop, so its place among the
            // arguments doesn't matter.
            pad = false;
        } else {
            size_t eq = a.find('=');
            if (eq == std::string::npos)
                return usage();
            upfw_part_spec p;
            p.index = upfw_build_index(a.substr(0, eq).c_str());
            if (p.index < 0)
                return usage();
            std::string rest = a.substr(eq + 1), file = rest;
            // The first @ ends the file name, so a path that contains one can't be given.
            size_t at = rest.find('@');
            if (at != std::string::npos) {
                file = rest.substr(0, at);
                unsigned va = 0, vb = 0, vc = 0, vd = 0, flag = 0;
                int n = std::sscanf(rest.c_str() + at + 1, "%u.%u.%u.%u@%u", &va, &vb, &vc, &vd, &flag);
                // sscanf returns 4 without a flag, which then stays 0, and 5 with one; fewer than
                // 4 means an incomplete version.
                if (n < 4)
                    return usage();
                p.version = upfw_version(va, vb, vc, vd);
                p.flag = flag;
            }
            std::string data;
            if (qv_read_file(file.c_str(), &data) != 0) {
                std::fprintf(stderr, "cannot read %s\n", file.c_str());
                return 1;
            }
            p.data.assign(data.begin(), data.end());
            parts.push_back(p);
        }
    }
    if (out.empty() || parts.empty())
        return usage();
    for (upfw_part_spec &p : parts)
        p.pad = pad;
    for (const std::string &k : knobs) {
        // The option itself holds no space, so the first one is the joint, even if the value has
        // spaces.
        size_t sp = k.find(' ');
        std::string opt = k.substr(0, sp), arg = k.substr(sp + 1);
        size_t eq = arg.find('=');
        // --bad-crc takes a bare name: eq is then npos and substr yields the whole argument.
        upfw_part_spec *p = find(parts, arg.substr(0, eq));
        if (!p)
            return usage();
        if (opt == "--bad-crc") {
            p->crc_set = true;
            p->crc = 0xDEADBEEF;
        } else if (eq == std::string::npos) {
            return usage();
        } else if (opt == "--size") {
            p->size_set = true;
            // Base 0 takes decimal or hex: 2048 and 0x800 are the same.
            p->size = static_cast<uint32_t>(std::strtoul(arg.c_str() + eq + 1, nullptr, 0));
        } else {
            p->offset_set = true;
            p->offset = static_cast<uint32_t>(std::strtoul(arg.c_str() + eq + 1, nullptr, 0));
        }
    }
    std::vector<uint8_t> img = upfw_build(parts, texts);
    // Only ever shortens; an N at or beyond the image's size leaves it whole.
    if (truncate >= 0 && static_cast<size_t>(truncate) < img.size())
        img.resize(static_cast<size_t>(truncate));
    if (qv_write_file(out.c_str(), img.data(), img.size(), 0644) != 0) {
        std::fprintf(stderr, "cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
