#pragma once
// A simulated recorder root for the update tests: QV_SIM_ROOT is set once per process (the
// hooks read it once) and each test empties the tree.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using bytes = std::vector<uint8_t>;

const std::string &sim_root();
void sim_reset();
std::string rpath(const std::string &device_path);
void put_file(const std::string &device_path, const std::string &data);
void put_file(const std::string &device_path, const bytes &data);
std::string get_file(const std::string &device_path);
bool has_file(const std::string &device_path);

// A simulated MTD device of size bytes filled with 0xFF, with its sidecar.
void make_mtd(const std::string &device_path, size_t size, const std::string &sidecar);
void set_sidecar(const std::string &device_path, const std::string &sidecar);

// Environment copies written and read by explicit offsets, independently of the store.
bytes env_copy(const std::vector<std::string> &entries, uint8_t flag, bool valid = true);
struct env_decoded {
    bool valid;
    uint8_t flag;
    std::vector<std::string> entries;
};
env_decoded decode_copy(const std::string &flash, uint32_t offset);
// "/dev/mtd1" as a NOR device holding the two copies.
void write_env_flash(const bytes &copy0, const bytes &copy1, const std::string &extra_sidecar = "");
std::string env_entry(const std::vector<std::string> &entries, const std::string &name); // value or "<none>"

struct captured {
    int rc;
    std::string out;
    std::string err;
};
captured capture(const std::function<int()> &fn);
