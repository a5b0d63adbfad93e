// The baseline of bench/start_time.sh: a C++ program that uses the standard library (and so
// loads libstdc++, as every C++ program does) and nothing else.
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string> words(argv, argv + argc);
  return words.size() > 8 ? 1 : 0;
}
