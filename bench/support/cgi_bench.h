#pragma once
// What the benchmarks that time CGI requests share: a simulated recorder with an
// administrator's session, and two POSTs of one resource timed in turns on it.

#include <string>

#include "tests/support/test_root.h"

// Points the simulation at root and gives it a database with an enabled administrator (the
// access gate checks the session's user row) and a session of theirs in *sid. False, said
// on stderr, when a step fails.
bool bench_admin_root(const TestRoot &root, std::string *sid);

// One of the two requests: its JSON body, a text its answer must contain, and the label
// its median is printed under.
struct PairedRequest {
    std::string body;
    std::string expect;
    std::string label;
};

// The round count from the command line (argv[1]), at least 1.
int bench_rounds(int argc, char **argv, int default_rounds);

// On a fresh root (bench_admin_root) with the core service stand-in, runs `rounds` rounds
// (after 3 of warm-up) of `first` then `second` on `path`, in turns so that both see the
// same machine state, and prints both medians and their ratio. Returns the program's exit
// status: 1 when a step or an answer fails.
int run_paired_requests(const char *path, int rounds, const PairedRequest &first, const PairedRequest &second);
