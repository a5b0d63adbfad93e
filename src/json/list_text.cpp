#include "json/list_text.h"

#include "json/tokenizer.h"
#include "json/tree.h"

namespace quenlor::json {

std::optional<ListText> ListText::take(std::string& text) {
  Tokenizer tok(text);
  if (tok.next() != Token::begin_object) return std::nullopt;
  std::optional<std::vector<Span>> records;  // those of the last "data" seen so far
  Span data_array{0, 0};                     // and its array
  while (true) {
    const Token t = tok.next();
    if (t == Token::end_object) break;
    if (t != Token::key) return std::nullopt;
    const bool data = tok.string() == "data";
    if (!data || tok.peek() != Token::begin_array) {
      if (data) records.reset();
      if (!tok.skip_value()) return std::nullopt;
      continue;
    }
    tok.next();
    const std::size_t array_begin = tok.token_begin();
    std::vector<Span> spans;
    while (tok.peek() != Token::end_array) {
      const std::string_view record = tok.raw_value();
      if (tok.failed()) return std::nullopt;
      spans.push_back({static_cast<std::size_t>(record.data() - text.data()), record.size()});
    }
    tok.next();
    records = std::move(spans);
    data_array = {array_begin, tok.token_end() - array_begin};
  }
  if (!tok.finish() || !records) return std::nullopt;
  return ListText(std::move(text), data_array, std::move(*records));
}

boost::json::value ListText::envelope() const {
  const std::string_view text = text_;
  std::string rest(text.substr(0, data_.offset));
  rest += "[]";
  rest += text.substr(data_.offset + data_.length);
  boost::json::value out;
  std::string error;
  build_tree(rest, out, error);  // the whole text was read once already: no error
  return out;
}

boost::json::value ListText::record(std::size_t i, boost::json::storage_ptr storage) const {
  Tokenizer tok(std::string_view(text_).substr(records_[i].offset, records_[i].length));
  // Built in `storage` itself, so that nothing is copied from one memory to another.
  boost::json::value out(storage);
  build_value(tok, out, std::move(storage));  // the whole text was read once already: no error
  return out;
}

}  // namespace quenlor::json
