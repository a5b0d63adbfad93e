// Start-up of a program linked to the Unicode case-mapping tables, next to trivial_start in
// bench/start_time.sh. Without arguments nothing is mapped, as in a command that does not search;
// with one, its lower-case form is printed.
#include <cstdio>

#include "unicode/case.h"

int main(int argc, char** argv) {
  if (argc > 1) std::puts(quenlor::unicode::to_lower(argv[1]).c_str());
  return 0;
}
