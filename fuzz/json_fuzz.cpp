// Fuzzes the tokenizer, the tree builder and the writer together:
//   - any input either builds a tree or fails with a positioned error, never crashes;
//   - the tree builder fails exactly when, and with the error that, reading token by token does;
//   - a built tree written compactly reads back to a tree that writes the same text;
//   - the pretty and the extra-escaped forms read back to the same tree as well;
//   - the input is taken as a list kept as its text exactly when its tree is an object whose
//     "data" is an array, and each record then reads as that array's element, and the rest as
//     the tree with that array emptied.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/access.h"
#include "json/list_text.h"
#include "json/tokenizer.h"
#include "json/tree.h"
#include "json/writer.h"

using namespace quenlor::json;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Reads `text` token by token and returns its error ("" when it reads whole).
std::string walk_tokens(std::string_view text) {
  Tokenizer tok(text);
  // Alternate plain tokens and whole-value skips to exercise both paths.
  bool skip = false;
  while (true) {
    if (skip && tok.depth() > 0 && tok.peek() != Token::end_array && tok.peek() != Token::end_object &&
        tok.peek() != Token::key) {
      if (!tok.skip_value()) break;
    } else {
      const Token t = tok.next();
      if (t == Token::error || t == Token::end) break;
    }
    skip = !skip;
    check(tok.depth() <= default_max_depth);
  }
  if (!tok.failed()) tok.finish();
  if (tok.failed()) check(!tok.error_text().empty());
  return tok.failed() ? tok.error_text() : "";
}

void check_list_text(std::string_view text, const boost::json::value* tree) {
  const boost::json::array* data = tree != nullptr ? array_member(*tree, "data") : nullptr;
  std::string kept(text);
  const auto list = ListText::take(kept);
  check(list.has_value() == (data != nullptr));
  if (!list) {
    check(kept == text);
    return;
  }
  check(list->size() == data->size());
  for (std::size_t i = 0; i < list->size(); ++i) check(to_text(list->record(i)) == to_text((*data)[i]));
  boost::json::value envelope = *tree;
  envelope.as_object()["data"] = boost::json::array();
  check(to_text(list->envelope()) == to_text(envelope));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string token_error = walk_tokens(text);

  boost::json::value tree;
  std::string error;
  const bool built = build_tree(text, tree, error);
  check((built ? "" : error) == token_error);
  if (!built) {
    check(error.find(" at line ") != std::string::npos);
    check_list_text(text, nullptr);
    return 0;
  }
  check_list_text(text, &tree);
  const std::string compact = to_text(tree);
  boost::json::value again;
  check(build_tree(compact, again, error));
  check(to_text(again) == compact);

  boost::json::value pretty;
  check(build_tree(to_text(tree, {.pretty = true}), pretty, error));
  check(to_text(pretty) == compact);

  boost::json::value extra;
  check(build_tree(to_text(tree, {.escape_extra = true}), extra, error));
  check(to_text(extra) == compact);
  return 0;
}
