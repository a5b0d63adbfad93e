#pragma once
// The texts of an operation that local search looks in, lower-cased, and their packed form: the
// catalog packer writes them for every operation when the program is built, so that a search
// reads no catalog entry and lower-cases nothing but the query.
//
// The packed form is one record per operation, in the order of the catalog's ids; a record is
// five fields, each ended by a NUL byte: the lower-cased id, summary, agent tool name and about
// text (an absent tool or about text is empty), then the summary's size in bytes as written, in
// decimal.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ops/operation.h"

namespace quenlor::ops {

// Views of one operation's search texts.
struct SearchTexts {
  std::string_view id;
  std::string_view summary;
  std::string_view tool;
  std::string_view about;
  std::size_t summary_size = 0;  // of the summary as written, not lower-cased
};

// An operation's search texts, lower-cased with the full Unicode mapping, held here.
class LoweredTexts {
public:
  explicit LoweredTexts(const Operation& operation);

  SearchTexts view() const { return {id_, summary_, tool_, about_, summary_size_}; }

private:
  std::string id_;
  std::string summary_;
  std::string tool_;
  std::string about_;
  std::size_t summary_size_;
};

// Appends the record of `operation` to `packed`. A text that holds a NUL byte can't be packed:
// the error names the field.
std::expected<void, std::string> append_search_record(std::string& packed, const Operation& operation);

// The records of `packed`, viewing into it; none when it is not a sequence of whole records.
std::optional<std::vector<SearchTexts>> read_search_records(std::string_view packed);

}  // namespace quenlor::ops
