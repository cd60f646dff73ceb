#pragma once
// A temporary root for the simulation flavour: device paths live under it.

#include <string>
#include <vector>

struct TestRoot {
    std::string dir;  // "/tmp/qv.XXXXXX": short, a socket path must fit in 107 bytes

    // Creates the root and the device folders every program expects.
    TestRoot();
    // Removes the tree, unless QV_KEEP_TEST_ROOT is set in the environment.
    ~TestRoot();
    TestRoot(const TestRoot &) = delete;
    TestRoot &operator=(const TestRoot &) = delete;

    // The real path of a device path under this root.
    std::string path(const std::string &device_path) const;
};

// Names in a folder, sorted, without "." and "..".
std::vector<std::string> qv_list_dir(const std::string &dir);
// Whole file, or "" when it cannot be read.
std::string qv_slurp(const std::string &path);
