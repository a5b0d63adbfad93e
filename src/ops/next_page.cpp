// The inputs of the next page of a paged operation, read from the answer to the current one.

#include <cstdint>
#include <limits>
#include <optional>

#include "json/access.h"
#include "ops/operation.h"

namespace quenlor::ops {

namespace {

// A page number is a non-negative JSON integer (not 2.0, -1 or "2").
std::optional<std::uint64_t> page_number(const boost::json::value* value) {
  return value != nullptr ? json::non_negative_integer(*value) : std::nullopt;
}

// The member `key` of the answer, else of the answer's "data" object.
const boost::json::value* here_or_in_data(const boost::json::value& answer, std::string_view key) {
  if (const auto* v = json::member(answer, key)) return v;
  const auto* data = json::member(answer, "data");
  return data != nullptr ? json::member(*data, key) : nullptr;
}

Inputs with(const Inputs& inputs, std::string_view key, boost::json::value value) {
  Inputs next = inputs;
  next.insert_or_assign(key, std::move(value));  // an existing key keeps its place
  return next;
}

// The page after `current`, unless `current` is the largest page number there can be.
std::optional<std::uint64_t> after(std::uint64_t current) {
  if (current == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  return current + 1;
}

std::optional<Inputs> next_cursor(const Inputs& inputs, const boost::json::value& answer) {
  // The first place that exists decides, whatever it holds.
  const auto* page = json::member(answer, "page");
  const boost::json::value* found = page != nullptr ? json::member(*page, "nextCursor") : nullptr;
  if (found == nullptr) found = here_or_in_data(answer, "nextCursor");
  if (found == nullptr || !found->is_string() || found->get_string().empty()) return std::nullopt;
  return with(inputs, "cursor", *found);
}

std::optional<std::uint64_t> next_page_number(std::uint64_t current, const boost::json::value& answer) {
  if (const auto* next = here_or_in_data(answer, "nextPage")) return page_number(next);

  if (const auto* more = here_or_in_data(answer, "hasMore")) {
    if (more->is_bool() && more->get_bool()) return after(current);
    return std::nullopt;
  }

  if (const auto total = page_number(here_or_in_data(answer, "pages"))) {
    if (const auto page = page_number(here_or_in_data(answer, "page"))) current = *page;
    if (current < *total) return current + 1;
    return std::nullopt;
  }

  // No paging facts: a non-empty list of records means there may be more.
  const boost::json::value* records = json::member(answer, "data");
  if (records == nullptr) return std::nullopt;
  if (records->is_array()) {
    if (records->get_array().empty()) return std::nullopt;
    return after(current);
  }
  if (records->is_object()) {
    const boost::json::array* only = nullptr;
    for (const auto& m : records->get_object()) {
      if (!m.value().is_array()) continue;
      if (only != nullptr) return std::nullopt;  // two lists: which one pages is unclear
      only = &m.value().get_array();
    }
    if (only == nullptr || only->empty()) return std::nullopt;
    return after(current);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Inputs> Operation::next_page(const Inputs& inputs, const boost::json::value& answer) const {
  switch (page) {
    case Page::cursor:
      return next_cursor(inputs, answer);
    case Page::page: {
      const std::uint64_t current = page_number(inputs.if_contains("page")).value_or(1);
      const auto next = next_page_number(current, answer);
      if (!next) return std::nullopt;
      return with(inputs, "page", *next);
    }
    case Page::none:
    case Page::unknown:
      break;
  }
  return std::nullopt;
}

}  // namespace quenlor::ops
