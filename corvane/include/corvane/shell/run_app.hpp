#pragma once
// The program's start-up: `main` hands over to it at once.

namespace corvane::shell {

// Runs the program with its command line; returns the exit code.
int run_app(int argc, char** argv);

}  // namespace corvane::shell
