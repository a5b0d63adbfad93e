#pragma once
// The shared part of the fuzz targets of the readers of outside input. Each target defines
// `read_one`, which hands one input to its reader and checks what must hold of the result; the
// harness feeds it: under AFL++ (built with afl-g++-fast) in persistent mode, and otherwise by
// replaying the files and folders named on the command line, as the ctest replay of the seed
// corpora does.

#include <cstdint>
#include <string_view>

namespace quenlor::fuzz {

// Reads one input. Defined by each target.
void read_one(std::string_view input);

// Stops the run, with the text on standard error, when a property does not hold.
void check(bool condition, std::string_view what);

// An HTTP answer written as a fuzz input: the status on the first line, the content type on the
// second, and the body after it. Without the two lines the whole input is the body of a 200
// JSON answer; a status line that isn't a number in 0..999 reads as 200.
struct Answer {
  std::uint16_t status = 200;
  std::string_view content_type = "application/json";
  std::string_view body;
};
Answer split_answer(std::string_view input);

}  // namespace quenlor::fuzz
