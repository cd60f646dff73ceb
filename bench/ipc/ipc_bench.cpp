// Cost of one waited core-service request answered at once (open, send, wait, close),
// against the floor the client's protocol sets: the 10 ms pause after the send (an answer
// that arrives during it needs no 40 ms poll). The floor is measured as one real 10 ms
// sleep on this machine in the same run; the ratio is cost / floor.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "common/clock.h"
#include "common/paths.h"
#include "tools/fake_core/fake_core.h"
#include "webcgi/frontend/ipc.h"

namespace {

double now_us()
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void on_bench_ipc_callback(int, const sock_msg_head *head, const void *)
{
    if (head->code == 1701 + 5000)
        cgi_callback_done(1);
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 50;
    if (rounds < 1)
        rounds = 50;
    char tmpl[] = "/tmp/qv.XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    setenv("QV_SIM_ROOT", tmpl, 1);
    unsetenv("QV_SIM_TIME_DIVISOR");

    std::string path = qv_path(qvpath::kCoreSocket);
    fake_core *core = fake_core_start(path.c_str(), {fc_answer(1701, std::string(4, '\0'))}, nullptr);
    if (!core)
        return 1;

    double t0 = now_us();
    for (int i = 0; i < rounds; ++i)
        qv_sleep_ms(10);
    double floor_us = (now_us() - t0) / rounds;

    int answered = 0;
    int32_t zero = 0;
    t0 = now_us();
    for (int i = 0; i < rounds; ++i) {
        cgi_start_ipc(on_bench_ipc_callback, 1701, 4, &zero, 0);
        cgi_stop_ipc();
        answered += cgi_callback_result() == 1;
    }
    double cost_us = (now_us() - t0) / rounds;

    // The library alone: a send and its answer, without the client's pauses.
    // A send refused or an answer lost ends the loop instead of spinning forever.
    qv_sock_init(on_bench_ipc_callback, 0, 3, qvpath::kCoreSocket);
    int raw_rounds = 0;
    t0 = now_us();
    for (int i = 0; i < rounds * 20; ++i) {
        g_callback_done.store(0);
        if (qv_sock_send_msg(1, 1701, &zero, 4, 0) != 0)
            break;
        double give_up = now_us() + 5e6;
        while (cgi_callback_result() == 0 && now_us() < give_up)
            std::this_thread::yield();
        if (cgi_callback_result() == 0)
            break;
        ++raw_rounds;
    }
    double raw_us = raw_rounds ? (now_us() - t0) / raw_rounds : 0;
    qv_sock_uninit();

    fake_core_stop(core);
    std::filesystem::remove_all(tmpl);
    std::printf("ipc round trip, waited request answered at once: %.0f us (%d/%d answered)\n", cost_us, answered,
                rounds);
    std::printf("floor, one 10 ms send pause measured here: %.0f us\n", floor_us);
    std::printf("ratio cost/floor: %.3f\n", cost_us / floor_us);
    std::printf("socket library alone, send to answer callback: %.1f us\n", raw_us);
    return answered == rounds && raw_rounds == rounds * 20 ? 0 : 1;
}
