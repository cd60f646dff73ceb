// Model, hardware and OEM probes. Every probe has a fallback when the hardware or program
// does not answer; none of them fails the caller by itself.
#include "update/probes.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "common/paths.h"
#include "common/text.h"
#include "update/fw_env.h"
#include "update/i2c_bus.h"
#include "update/reg_window.h"
#include "update/runner.h"
#include "update/update_paths.h"

namespace {

// Physical base and length of the window that read_hw_id maps. kHwCtrl and kHwData are byte
// offsets inside it, so both must stay below kHwWindow.
constexpr uint32_t kHwBase = 0x11020000;
constexpr uint32_t kHwWindow = 1024;
constexpr uint32_t kHwCtrl = 0x10;
constexpr uint32_t kHwData = 0x14;
// Works out to 0x2000 | 0x80 | 1 = 0x2081. The mask confines the second field to bits 6 to 10, and
// bit 0 is the bit that wait_idle watches.
constexpr uint32_t kHwCommand = (4u << 11) | ((2u << 6) & 0x7C0) | 1u;
// The block clears its busy bit within microseconds; a block that never does must not hang
// the tool, so the wait gives up and counts as a failed read.
constexpr long kBusyPolls = 100000;

constexpr unsigned long kI2cSlave = 0x0703;
constexpr unsigned long kI2cSlaveForce = 0x0706;
constexpr unsigned long kI2cRegWidth = 0x0709;
constexpr unsigned long kI2cDataWidth = 0x070A;
constexpr int kPseAddress = 0xE0;

// First output line of the chip-information program, at most 63 characters; empty when it
// cannot be run or prints nothing.
std::string model_line()
{
    const char *argv[] = {"qvchip_update", nullptr};
    std::string out;
    // A failed run gives an empty line, in which no model code is found, so the model checks then
    // answer 0.
    if (upd_run_capture(argv, &out) < 0)
        return {};
    size_t nl = out.find('\n');
    if (nl != std::string::npos)
        out.resize(nl);
    if (out.size() > 63)
        out.resize(63);
    return out;
}

// Plain substring search where one hit is enough, so a short code covers a family: "PLX3A" matches
// a line with PLX3A10 as well as one with PLX3A20.
bool line_has(const std::string &line, std::initializer_list<const char *> codes)
{
    for (const char *c : codes)
        if (line.find(c) != std::string::npos)
            return true;
    return false;
}

bool wait_idle(reg_window *w)
{
    // Polls without sleeping, so the limit is a number of register reads and not a fixed time.
    for (long i = 0; i < kBusyPolls; ++i)
        if ((regwin_read32(w, kHwCtrl) & 1) == 0)
            return true;
    return false;
}

bool exists(const char *device_path) { return ::access(qv_path(device_path).c_str(), F_OK) == 0; }

} // namespace

int check_is_3A10(void) { return line_has(model_line(), {"PLX3A10"}) ? 1 : 0; }
int check_is_32ch_model(void) { return line_has(model_line(), {"PLX3A20", "PLX2B20", "PLX1C20"}) ? 1 : 0; }
int check_is_3A_series(void) { return line_has(model_line(), {"PLX3A"}) ? 1 : 0; }

int check_is_2B00_ir808ar(void)
{
    // The model is tested first, so on other models the i2c bus is not touched.
    if (!line_has(model_line(), {"PLX2B30", "PLX2B20", "PLX2B40"}))
        return 0;
    return check_pse_is_ir808ar();
}

// Presence is judged by whether the address answers a one-byte read; the value read is ignored. A
// bus that cannot be opened gives 1, a read that fails gives 0.
int check_pse_is_ir808ar(void)
{
    int fd = i2c_bus_open(qv_path(updpath::kI2cBus).c_str());
    if (fd < 0) {
        std::printf("Unable to open i2c bus 2!!!\n");
        return 1;
    }
    // The forced request takes the address even when a kernel driver has claimed it; i2c_read uses
    // the plain one.
    i2c_bus_ioctl(fd, kI2cSlaveForce, kPseAddress);
    i2c_bus_ioctl(fd, kI2cRegWidth, 0);
    i2c_bus_ioctl(fd, kI2cDataWidth, 0);
    uint8_t buf[1] = {0};
    ssize_t n = i2c_bus_read(fd, buf, 1);
    i2c_bus_close(fd);
    if (n != 1) {
        std::printf("pse is not ir808ar!!!\n");
        return 0;
    }
    std::printf("pse is ir808ar!!!\n");
    return 1;
}

int check_is_usart_power(void)
{
    if (!check_is_3A_series())
        return 0;
    const char *v = hs_getenv("hard_version");
    if (!v)
        return 0;
    char text[64];
    // The cut at 'M' writes into the text, so it needs a copy of its own.
    qv_copy_text(text, v);
    if (char *m = std::strchr(text, 'M'))
        *m = '\0';
    int a, b, c;
    // All three numbers must be read before b and c may be used. "N1-0-V20-M3" is cut to
    // "N1-0-V20-" and gives b=0, c=20, so the answer is 1; with V19 it is 0, and with b=1 any V
    // number gives 1.
    if (std::sscanf(text, "N%d-%d-V%d-", &a, &b, &c) != 3)
        return 0;
    return b != 0 || c >= 20 ? 1 : 0;
}

int read_hw_id(void)
{
    int fd = regwin_open(qv_path(updpath::kPhysMem).c_str());
    if (fd < 0) {
        std::printf("Fail to open /dev/mem fd=%08x\n", static_cast<unsigned>(fd));
        return -1;
    }
    reg_window *w = regwin_map(fd, kHwBase, kHwWindow);
    if (!w) {
        std::printf("mmap phyaddr %#x failed ! \n", kHwBase);
        regwin_close(fd);
        return -1;
    }
    int result = -1;
    // The first wait keeps the command from landing on a block that is still busy, the second
    // keeps kHwData from being read before the command has finished.
    if (wait_idle(w)) {
        regwin_write32(w, kHwCtrl, kHwCommand);
        if (wait_idle(w))
            result = static_cast<int>(regwin_read32(w, kHwData));
    }
    if (result == -1)
        std::printf("read hw id timeout\n");
    regwin_unmap(w);
    regwin_close(fd);
    return result;
}

int i2c_read(int device, unsigned first_register, unsigned count, uint8_t *buf)
{
    if (!buf)
        return -1;
    int fd = i2c_bus_open(qv_path(updpath::kI2cBus).c_str());
    if (fd < 0) {
        std::printf("Unable to open i2c bus 2!!!\n");
        return fd;
    }
    i2c_bus_ioctl(fd, kI2cSlave, static_cast<unsigned long>(device));
    i2c_bus_ioctl(fd, kI2cRegWidth, 0);
    i2c_bus_ioctl(fd, kI2cDataWidth, 0);
    for (unsigned i = 0; i < count; ++i) {
        unsigned reg = first_register + i;
        // The byte carries the register number into the read and the register's value out of it.
        // Only the low 8 bits of the number fit.
        buf[i] = static_cast<uint8_t>(reg);
        ssize_t n = i2c_bus_read(fd, &buf[i], 1);
        // Stops at the first register that fails; the bytes before it are already filled in, so
        // the caller must use buf only when the result is 0.
        if (n != 1) {
            std::printf("read addr 0x%x error. \n", reg);
            i2c_bus_close(fd);
            return n < 0 ? static_cast<int>(n) : -1;
        }
    }
    i2c_bus_close(fd);
    return 0;
}

int check_is_oem(void) { return exists(qvpath::kOemDatabase) ? 1 : 0; }
int check_is_special_oem(void) { return exists(updpath::kSpecialOem) ? 1 : 0; }
