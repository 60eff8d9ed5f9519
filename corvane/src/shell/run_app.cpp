#include "corvane/shell/run_app.hpp"

#include <cstdio>

namespace corvane::shell {

int run_app(int, char**) {
  std::fputs("corvane: start-up is not built yet\n", stderr);
  return 101;
}

}  // namespace corvane::shell
