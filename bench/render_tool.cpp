// A command-line driver of the renderer, for whole-process timing next to other tools.
//
//   render_tool generate <bytes>                  a generated list answer on standard output
//   render_tool <json|ndjson|csv|id> <file> [a,b]  the list answer in <file>, rendered, with the
//                                                  optional --fields paths
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "json/parse.h"
#include "list_answer.h"
#include "output/mode.h"
#include "output/render.h"

namespace {

int usage() {
  std::fputs("usage: render_tool generate <bytes> | render_tool <format> <file> [fields]\n", stderr);
  return 2;
}

bool write_all(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

quenlor::Projection split_fields(const std::string& list) {
  quenlor::Projection paths;
  std::stringstream in(list);
  for (std::string path; std::getline(in, path, ',');) paths.push_back(path);
  return paths;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "generate") {
    return write_all(quenlor::bench::list_answer(std::strtoull(argv[2], nullptr, 10))) ? 0 : 1;
  }
  if (argc < 3 || argc > 4) return usage();
  const auto format = quenlor::mode::parse_format(argv[1]);
  if (!format) return usage();

  std::ifstream file(argv[2], std::ios::binary | std::ios::ate);
  std::string text(static_cast<std::size_t>(file.tellg()), '\0');
  file.seekg(0);
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  const auto value = quenlor::json::parse(text);
  if (!value) {
    std::fprintf(stderr, "render_tool: %s\n", value.error().c_str());
    return 1;
  }
  const quenlor::Projection fields = argc == 4 ? split_fields(argv[3]) : quenlor::Projection{};
  const auto out = quenlor::render::render(quenlor::Payload::list(*value), *format, fields, false);
  if (!out) return 1;
  return write_all(*out) ? 0 : 1;
}
