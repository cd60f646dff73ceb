/*
 * Makes and removes the temporary tree that stands in for the device's file system, and offers
 * helpers to list folders and read files. The constructor throws when it cannot make the root, so
 * a constructed TestRoot has a folder of its own.
 */
#include "tests/support/test_root.h"

#include <dirent.h>
#include <ftw.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <stdexcept>

#include "common/fileio.h"

TestRoot::TestRoot()
{
    char templ[] = "/tmp/qv.XXXXXX";
    if (!mkdtemp(templ))
        throw std::runtime_error("mkdtemp failed");
    dir = templ;
    for (const char *sub : {"/mnt/nand/app", "/mnt/nand2", "/var/run", "/tmp", "/dev/shm"})
        qv_mkdirs((dir + sub).c_str());
}

TestRoot::~TestRoot()
{
    if (std::getenv("QV_KEEP_TEST_ROOT"))
        return;
    // FTW_DEPTH visits the contents before their folder, which could not be removed while full.
    // FTW_PHYS keeps the walk from following links out of the tree. Returning 0 even after a
    // failed remove lets the walk go on.
    nftw(
        dir.c_str(),
        [](const char *p, const struct stat *, int, struct FTW *) { return ::remove(p) == 0 ? 0 : 0; }, 16,
        FTW_DEPTH | FTW_PHYS);
}

std::string TestRoot::path(const std::string &device_path) const { return dir + device_path; }

std::vector<std::string> qv_list_dir(const std::string &d)
{
    std::vector<std::string> names;
    DIR *h = opendir(d.c_str());
    if (!h)
        return names;
    for (;;) {
        // readdir returns null both at the end and on an error; errno, cleared first, tells them
        // apart.
        errno = 0;
        dirent *e = readdir(h);
        if (!e) {
            // Under qemu-user a 32-bit readdir can fail on 64-bit directory offsets; an empty
            // list must never stand for "could not read".
            if (errno != 0) {
                closedir(h);
                throw std::runtime_error("readdir " + d + ": " + std::strerror(errno));
            }
            break;
        }
        std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    closedir(h);
    std::sort(names.begin(), names.end());
    return names;
}

std::string qv_slurp(const std::string &path)
{
    std::string s;
    qv_read_file(path.c_str(), &s);
    return s;
}
