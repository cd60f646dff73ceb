// fake_core --socket PATH --script RULES.json --record LOG.jsonl
// Serves the rules on PATH until SIGTERM (or SIGINT); prints READY once it listens.

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/tool_args.h"
#include "tools/fake_core/fake_core.h"

// Parses the options, loads the rules and opens the log, then hands all three to the engine and
// sleeps until a stop signal. Everything that can fail comes before READY, so a parent waiting for
// that line never sees it from a failed start. Bad usage exits with 2, a failed load, open or
// listen with 1.
static const char kUsage[] = "usage: fake_core --socket PATH [--script RULES.json] [--record LOG.jsonl]\n";

static int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

int main(int argc, char **argv)
{
    static const qv_tool_option kOptions[] = {{"--socket", 1}, {"--script", 1}, {"--record", 1}};
    int rc = qv_tool_args(argc, argv, kUsage, kOptions);
    if (rc >= 0)
        return rc;
    const char *socket_path = nullptr, *script = nullptr, *record = nullptr;
    for (int i = 1; i < argc; ++i) {
        // Every option takes a value, so a last argument standing alone is an error.
        if (i + 1 >= argc)
            return usage();
        if (!std::strcmp(argv[i], "--socket"))
            socket_path = argv[++i];
        else if (!std::strcmp(argv[i], "--script"))
            script = argv[++i];
        else if (!std::strcmp(argv[i], "--record"))
            record = argv[++i];
        else
            return usage();
    }
    if (!socket_path)
        return usage();

    std::vector<fc_rule> rules;
    std::string err;
    if (script && fake_core_load_script(script, &rules, &err) != 0) {
        std::fprintf(stderr, "fake_core: %s: %s\n", script, err.c_str());
        return 1;
    }
    FILE *rec = nullptr;
    // Appends, so earlier runs stay in the log; the descriptor is close-on-exec.
    if (record && !(rec = std::fopen(record, "ae"))) {
        std::fprintf(stderr, "fake_core: cannot open %s\n", record);
        return 1;
    }

    // Blocked before the engine thread starts, so only sigwait sees them.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    fake_core *fc = fake_core_start(socket_path, rules, rec);
    if (!fc) {
        std::fprintf(stderr, "fake_core: cannot listen on %s\n", socket_path);
        return 1;
    }
    std::printf("READY\n");
    // Stdout into a pipe is fully buffered; without the flush READY would stay here while sigwait
    // blocks.
    std::fflush(stdout);
    int sig = 0;
    sigwait(&set, &sig);
    // Stop comes before fclose because the engine was given rec.
    fake_core_stop(fc);
    if (rec)
        std::fclose(rec);
    return 0;
}
