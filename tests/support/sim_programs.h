#pragma once
// The programs a handler runs in the simulation: stubs under <root>/sim/bin that a test
// provides, and the command log under <root>/sim that the runner writes for every call.

#include <string>
#include <vector>

struct TestRoot;

// A stub name: a shell script of body (run with the call's arguments as "$@"), mode 0755.
void provide_stub(const TestRoot &root, const std::string &name, const std::string &body);
// A stub that writes its arguments, one per line, to <root>/sim/args_<name> and exits with
// status.
void provide_recording_stub(const TestRoot &root, const std::string &name, int status = 0);
// The arguments the recording stub of name was given (empty when it never ran).
std::vector<std::string> stub_arguments(const TestRoot &root, const std::string &name);
// The command log's lines: "nostub ARGS" for each call that found no stub (arguments
// separated by blanks; blanks, backslashes and control bytes in an argument written as \xHH).
// Stubs may append lines of their own.
std::vector<std::string> command_log(const TestRoot &root);
