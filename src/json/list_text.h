#pragma once
// A list answer kept as its text, for printing its records one at a time. The text is checked
// whole once, as a tree would read it, and the byte span of each record of its "data" array is
// noted; a record's tree is built only when it is printed, and dropped right after. A large list
// then takes little more memory than its text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>

namespace quenlor::json {

class ListText {
public:
  // `text` taken as a list when it is one JSON object whose "data" member (the last one, when the
  // key is repeated) is an array. Otherwise none, and `text` is left as it was: the caller reads
  // it as a tree, which also names what is wrong with a text that is not JSON.
  static std::optional<ListText> take(std::string& text);

  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }

  // The tree of record `i` (i < size()), its memory from `storage`: the same tree as the
  // record's element of the whole answer's tree.
  boost::json::value record(std::size_t i, boost::json::storage_ptr storage = {}) const;

  // The answer's tree without its records: the whole answer's tree, except that its "data" array
  // is empty.
  boost::json::value envelope() const;

private:
  struct Span {
    std::size_t offset;
    std::size_t length;
  };
  ListText(std::string text, Span data, std::vector<Span> records)
      : text_(std::move(text)), data_(data), records_(std::move(records)) {}

  std::string text_;
  Span data_;  // the "data" array's text, brackets included
  std::vector<Span> records_;
};

}  // namespace quenlor::json
