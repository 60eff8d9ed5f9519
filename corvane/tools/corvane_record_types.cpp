// Prints the interface's TypeScript types of the metrics payload's records
// (corvane/ui/src/lib/records.generated.ts is its output).

#include <cstdio>
#include <string>

#include "corvane/payload/metrics_payload.hpp"

int main() {
  const std::string text = corvane::metrics_payload_type_script();
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
