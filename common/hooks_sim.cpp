#include "common/hooks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

// Read once: the environment does not change during a request.
const char *qv_hook_root(void)
{
    static const char *root = [] {
        const char *r = std::getenv("QV_SIM_ROOT");
        return r ? r : "";
    }();
    return root;
}

int qv_hook_time_divisor(void)
{
    static const int divisor = [] {
        const char *d = std::getenv("QV_SIM_TIME_DIVISOR");
        long v = d ? std::strtol(d, nullptr, 10) : 1;
        return v >= 1 && v <= 1000000 ? static_cast<int>(v) : 1;
    }();
    return divisor;
}

namespace {

// One line per call: the arguments separated by blanks, each byte below 0x20 and the
// backslash written as \xHH so that a line is always one call.
void log_command(const std::string &root, const char *const argv[], bool stubbed)
{
    std::string line = stubbed ? "run" : "nostub";
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; argv[i]; ++i) {
        line += ' ';
        for (const char *p = argv[i]; *p; ++p) {
            unsigned char c = static_cast<unsigned char>(*p);
            if (c < 0x20 || c == '\\' || c == ' ') {
                line += "\\x";
                line += hex[c >> 4];
                line += hex[c & 15];
            } else {
                line += static_cast<char>(c);
            }
        }
    }
    line += '\n';
    std::string dir = root + "/sim";
    ::mkdir(dir.c_str(), 0755);
    int fd = ::open((dir + "/commands.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // One write: lines of processes logging at once do not interleave.
    ssize_t n = ::write(fd, line.data(), line.size());
    (void)n;
    ::close(fd);
}

} // namespace

int qv_hook_programs_stubbed(void) { return qv_hook_root()[0] ? 1 : 0; }

int qv_hook_program(const char *const argv[], std::string *path)
{
    if (!argv || !argv[0] || !argv[0][0] || !path)
        return -1;
    if (!qv_hook_programs_stubbed()) {
        *path = argv[0];
        return argv[0][0] == '/' ? 0 : 1;
    }
    std::string root = qv_hook_root();
    const char *slash = std::strrchr(argv[0], '/');
    std::string name = slash ? slash + 1 : argv[0];
    std::string stub = root + "/sim/bin/" + name;
    bool found = !name.empty() && name != "." && name != ".." && ::access(stub.c_str(), X_OK) == 0;
    if (!found) {
        log_command(root, argv, false);
        return -1;
    }
    *path = stub;
    return 0;
}
