/*
 * Builds a throwaway directory tree that stands for a recorder's flash and runs a program against
 * it as a child process. Root lays out the tree and its device files; env_copy and build_image
 * produce the raw bytes that a test places there. run_program starts the program with QV_SIM_ROOT
 * set to the tree and returns its exit status and captured output. The test then reads the device
 * files back, with decode_env turning the environment partition into a map. The flash state lives
 * in files under Root::dir, so it carries over from one run to the next until a test rewrites it.
 */
#pragma once
// A simulated recorder for running update_sim: a root tree with /proc/mtd, file-backed MTD
// devices with their geometry sidecars, a boot environment and an upgrade image. The
// environment and the image are encoded here from their byte layouts, independently of the
// program's own records, so that a layout fault cannot cancel out.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zlib.h>

extern char **environ;

namespace simroot {

using Bytes = std::vector<uint8_t>;

// Little-endian whatever the host's byte order: 0x07EA0309 is stored as 09 03 EA 07.
inline void put32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
// The top byte is cast before its shift because a plain uint8_t promotes to int, where a value of
// 0x80 or more would be shifted into the sign bit.
inline uint32_t get32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
inline uint32_t crc(const uint8_t *p, size_t n) { return static_cast<uint32_t>(::crc32(0, p, static_cast<uInt>(n))); }

inline bool write_file(const std::string &path, const void *data, size_t len)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data, 1, len, f) == len;
    // The file is closed even after a short write, and a failed close counts as failure too, since
    // buffered data may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}
inline bool write_file(const std::string &path, const std::string &s) { return write_file(path, s.data(), s.size()); }
inline bool write_file(const std::string &path, const Bytes &b) { return write_file(path, b.data(), b.size()); }

// A file that cannot be opened gives the same empty result as an empty file; use exists() where
// the difference matters.
inline Bytes read_file(const std::string &path)
{
    Bytes out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}
inline std::string read_text(const std::string &path)
{
    Bytes b = read_file(path);
    return std::string(b.begin(), b.end());
}
inline bool exists(const std::string &path) { return ::access(path.c_str(), F_OK) == 0; }

inline void mkdirs(const std::string &path)
{
    // Creates each prefix in turn: "/tmp/a/b" makes "/tmp", "/tmp/a", then "/tmp/a/b". Starting at
    // 1 steps over the leading slash. Results of mkdir are ignored, so directories that already
    // exist do no harm.
    for (size_t i = 1; i <= path.size(); i++)
        if (i == path.size() || path[i] == '/')
            ::mkdir(path.substr(0, i).c_str(), 0755);
}

// ---- boot environment: two 64 KiB copies, CRC at 0 over bytes 4..65535, flag at 65535 ----

constexpr uint32_t kEnvCopy = 0x10000;
using Vars = std::vector<std::pair<std::string, std::string>>;

inline Bytes env_copy(const Vars &vars, uint8_t flag)
{
    // The zero fill supplies the NUL after each entry and the empty string that ends the list, so
    // the loop copies only the text. The entries with their NULs must fit between byte 4 and the
    // flag byte.
    Bytes c(kEnvCopy, 0);
    size_t at = 4;
    for (auto &[k, v] : vars) {
        std::string e = k + "=" + v;
        std::memcpy(&c[at], e.data(), e.size());
        at += e.size() + 1;
    }
    c[kEnvCopy - 1] = flag;
    // Comes last because the CRC range includes the flag byte and the entries; setting either
    // afterwards would make the copy invalid.
    put32(&c[0], crc(&c[4], kEnvCopy - 4));
    return c;
}

struct EnvState {
    int copy = -1; // -1: neither copy valid
    std::map<std::string, std::string> vars;
    bool has(const std::string &k) const { return vars.count(k) != 0; }
    // An absent variable and an empty one both give "", so has() is needed to prove that a
    // variable is missing.
    std::string get(const std::string &k) const { return has(k) ? vars.at(k) : std::string(); }
};

// The copy the boot loader and the store take, and its variables.
inline EnvState decode_env(const Bytes &dev)
{
    EnvState st;
    // Also catches a device file that could not be read, which arrives here as zero bytes and
    // leaves copy at -1.
    if (dev.size() < 2 * kEnvCopy)
        return st;
    bool valid[2];
    uint8_t flag[2];
    for (int i = 0; i < 2; i++) {
        const uint8_t *c = &dev[i * kEnvCopy];
        valid[i] = get32(c) == crc(c + 4, kEnvCopy - 4);
        flag[i] = c[kEnvCopy - 1];
    }
    if (valid[0] && valid[1])
        st.copy = (flag[0] == 255 && flag[1] == 0) || flag[1] > flag[0] ? 1 : 0;
    else if (valid[0] || valid[1])
        st.copy = valid[0] ? 0 : 1;
    if (st.copy < 0)
        return st;
    const uint8_t *c = &dev[st.copy * kEnvCopy];
    size_t at = 4;
    // An empty string ends the list. The limit stops before the flag byte, so a non-zero flag is
    // never read as text.
    while (at < kEnvCopy - 1 && c[at]) {
        const char *e = reinterpret_cast<const char *>(c + at);
        size_t n = strnlen(e, kEnvCopy - 1 - at);
        std::string entry(e, n);
        // Splits at the first '=' only, so a value such as "mem=1024M console=..." keeps its own
        // equals signs. A repeated name takes its last value.
        size_t eq = entry.find('=');
        if (eq != std::string::npos)
            st.vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        at += n + 1;
    }
    return st;
}

inline std::string record(const char *name, uint32_t ver, uint32_t size, uint32_t date = 0x07EA0309)
{
    char buf[160];
    // The trailing space is part of the record, and tests compare the whole string. The default
    // date holds the year in its upper half, then month and day: 0x07EA is 2026, followed by 3 and
    // 9.
    std::snprintf(buf, sizeof buf, "name:%s\tver:0x%08x\tsize:%u\tdate:0x%08x ", name, ver, size, date);
    return buf;
}

// ---- upgrade image: 2048-byte header of seven 80-byte entries, data padded to 2048 ----

struct Part {
    // Chooses the 80-byte header slot and must be 0 to 6, since slot 7 would start at byte 560,
    // where the date text goes. The order of the data follows the vector instead.
    int index;
    const char *name;
    Bytes data; // padded with 0xFF to a multiple of 2048 by build_image, unless pad is false
    uint32_t version;
    bool pad = true;
};

inline Bytes pattern(size_t n, int seed)
{
    Bytes b(n);
    // i * 7 alone repeats every 256 bytes, which would make all 2048-byte pages equal. Adding i /
    // 2048 shifts each page by one, so a page written to the wrong place shows up in a comparison.
    for (size_t i = 0; i < n; i++)
        b[i] = static_cast<uint8_t>((seed * 31 + i * 7 + i / 2048) & 0xFF);
    return b;
}

// Pads the caller's parts in place, so afterwards they hold exactly the bytes stored in the image
// and can be compared with flash contents.
inline Bytes build_image(std::vector<Part> &parts)
{
    Bytes img(2048, 0);
    for (Part &p : parts) {
        while (p.pad && p.data.size() % 2048)
            p.data.push_back(0xFF);
        // Taken afresh for each part, because the insert at the end of the loop may reallocate img
        // and leave the old pointer dangling.
        uint8_t *e = &img[80 * p.index];
        // The current image size is the offset at which this part will be appended. With a
        // 10241-byte first part, padded to 12288, the parts start at 2048 and 14336.
        put32(e + 0, static_cast<uint32_t>(img.size()));
        put32(e + 4, static_cast<uint32_t>(p.data.size()));
        put32(e + 8, p.version);
        put32(e + 12, 0);
        put32(e + 16, p.index == 2 || p.index == 3 || p.index == 4 ? 1 : 0);
        put32(e + 20, 0x07EA0309);
        // At most 51 bytes are copied into the 52 bytes before the CRC, so the zero fill leaves a
        // terminator even for a long name.
        std::strncpy(reinterpret_cast<char *>(e + 24), p.name, 51);
        put32(e + 76, crc(p.data.data(), p.data.size()));
        img.insert(img.end(), p.data.begin(), p.data.end());
    }
    std::strcpy(reinterpret_cast<char *>(&img[560]), "2026-03-09 12:00:00");
    std::strcpy(reinterpret_cast<char *>(&img[592]), "9.0.19-r9");
    return img;
}

// ---- the root tree ----

struct Device {
    int mtd;
    const char *name;
    bool nand;
    uint32_t size, erasesize;
};

// Small partitions: 16 KiB NAND blocks of eight 2 KiB pages keep every run short.
inline std::vector<Device> default_devices(uint32_t ker_size = 0x20000, uint32_t fs_size = 0x40000)
{
    // Copy n of the kernel is mtd 2+n and copy n of the file system is mtd 4+n; the tests compute
    // device numbers this way. The environment must stay mtd1, which put_env and env use directly.
    return {{0, "uboot", false, 0x40000, 0x10000}, {1, "env", false, 0x20000, 0x10000},
            {2, "logo", true, 0x20000, 0x4000},    {3, "ker1", true, ker_size, 0x4000},
            {4, "ker2", true, ker_size, 0x4000},   {5, "fs1", true, fs_size, 0x4000},
            {6, "fs2", true, fs_size, 0x4000}};
}

struct Root {
    std::string dir;
    std::vector<Device> devs;

    explicit Root(std::vector<Device> d = default_devices()) : devs(std::move(d))
    {
        // mkdtemp replaces the X's in place, so the template has to be a writable array.
        char tmpl[] = "/tmp/qv.XXXXXX";
        dir = ::mkdtemp(tmpl) ? tmpl : "";
        for (const char *sub : {"/proc/sys/vm", "/dev/shm", "/mnt/nand", "/mnt/nand2", "/sim"})
            mkdirs(dir + sub);
        write_file(dir + "/proc/sys/vm/drop_caches", std::string());
        std::string mtd = "dev:    size   erasesize  name\n";
        for (const Device &d : devs) {
            char line[96];
            std::snprintf(line, sizeof line, "mtd%d: %08x %08x \"%s\"\n", d.mtd, d.size, d.erasesize, d.name);
            mtd += line;
            // 0xFF is the erased state of flash, so a new device reads as blank.
            write_file(dev(d.mtd), Bytes(d.size, 0xFF));
            set_sidecar(d.mtd, "");
        }
        write_file(dir + "/proc/mtd", mtd);
    }
    ~Root()
    {
        // Setting QV_KEEP_ROOT leaves the tree in place for inspection after a run.
        if (!dir.empty() && !std::getenv("QV_KEEP_ROOT")) {
            std::string cmd = "rm -rf '" + dir + "'";
            if (std::system(cmd.c_str()) != 0)
                std::fprintf(stderr, "could not remove %s\n", dir.c_str());
        }
    }
    // The destructor deletes the directory, so a copy would remove the tree while the other object
    // still uses it.
    Root(const Root &) = delete;
    Root &operator=(const Root &) = delete;

    std::string dev(int mtd) const { return dir + "/dev/mtd" + std::to_string(mtd); }
    const Device &device(int mtd) const
    {
        for (const Device &d : devs)
            if (d.mtd == mtd)
                return d;
        // An unknown number falls back to the first device, so devs must not be empty.
        return devs.front();
    }

    // Geometry plus extra knob lines ("bad=3\n", "weak=20\n", "cut_after=4\n").
    void set_sidecar(int mtd, const std::string &extra)
    {
        const Device &d = device(mtd);
        std::string s = d.nand ? "type=nand\nerasesize=" + std::to_string(d.erasesize) + "\nwritesize=2048\noobsize=64\n"
                               : "type=nor\nerasesize=" + std::to_string(d.erasesize) + "\nwritesize=1\noobsize=0\n";
        // Replaces the whole sidecar, which drops earlier knobs as well as the bad-block list and
        // operation count left by a previous run.
        write_file(dev(mtd) + ".sim", s + extra);
    }
    std::string sidecar(int mtd) const { return read_text(dev(mtd) + ".sim"); }

    void put_env(const Vars &vars)
    {
        // Both copies carry the same variables and a valid CRC; the two 64 KiB copies together
        // fill the 0x20000-byte partition.
        Bytes b = env_copy(vars, 0);
        Bytes c1 = env_copy(vars, 1);
        b.insert(b.end(), c1.begin(), c1.end());
        write_file(dev(1), b);
    }
    EnvState env() const { return decode_env(read_file(dev(1))); }

    // Places data at the start of a partition as if written before.
    void put_data(int mtd, const Bytes &data)
    {
        // The file is read and written back whole, so bytes past data keep their old contents. The
        // data must not be longer than the partition.
        Bytes b = read_file(dev(mtd));
        std::copy(data.begin(), data.end(), b.begin());
        write_file(dev(mtd), b);
    }
    Bytes data(int mtd) const { return read_file(dev(mtd)); }

    std::string path(const std::string &device_path) const { return dir + device_path; }
};

// ---- running the program ----

struct Result {
    int status = -1; // exit status 0..255, or -1
    std::string out, err;
};

inline Result run_program(const std::string &program, const std::string &emulator, const Root &root,
                          const std::vector<std::string> &args)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < emulator.size()) {
        size_t end = emulator.find(' ', i);
        if (end == std::string::npos)
            end = emulator.size();
        // Runs of spaces yield no empty words. An empty emulator string yields none at all, and
        // the program is then started directly.
        if (end > i)
            words.push_back(emulator.substr(i, end - i));
        i = end + 1;
    }
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // argv points into the strings of words, so words must not change from here until the spawn;
    // the same holds for envs and envp.
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    std::vector<std::string> envs = {"QV_SIM_ROOT=" + root.dir, "QV_SIM_TIME_DIVISOR=1000"};
    // Inherited QV_SIM_ settings are dropped so that the caller's shell cannot alter a run.
    for (char **e = environ; *e; e++)
        if (std::strncmp(*e, "QV_SIM_", 7) != 0)
            envs.push_back(*e);
    std::vector<char *> envp;
    for (std::string &e : envs)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // Output goes to files rather than pipes, so the child cannot block on a full pipe while the
    // parent waits. Each run truncates them.
    std::string out = root.dir + "/run.out", err = root.dir + "/run.err";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Result r;
    pid_t pid;
    int rc = ::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return r;
    int st = 0;
    // A signal may interrupt the wait; without the retry, st would be read before the child has
    // ended.
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal gives -1, as does one that could not be spawned, so a crash never
    // looks like an exit status.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = read_text(out);
    r.err = read_text(err);
    return r;
}

} // namespace simroot
