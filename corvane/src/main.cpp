/*
 * Passes the command line to run_app and exits with its result.
 */
#include "corvane/shell/run_app.hpp"

int main(int argc, char** argv) { return corvane::shell::run_app(argc, argv); }
