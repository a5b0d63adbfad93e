/*
 * Turns an operation into its lower-cased search texts and packs them as NUL-ended fields, or
 * reads packed records back as views. append_search_record writes id, summary, tool, about and the
 * written summary size in that order, and read_search_records takes the fields in that same order.
 */
#include "ops/search_texts.h"

#include <array>
#include <charconv>

#include "unicode/case.h"

namespace quenlor::ops {

namespace {

// The separator, so no packed text may hold a NUL.
constexpr char field_end = '\0';

}  // namespace

LoweredTexts::LoweredTexts(const Operation& operation)
    : id_(unicode::to_lower(operation.id)),
      summary_(unicode::to_lower(operation.summary)),
      tool_(operation.agent ? unicode::to_lower(operation.agent->tool) : std::string()),
      about_(operation.about ? unicode::to_lower(*operation.about) : std::string()),
      summary_size_(operation.summary.size()) {}

std::expected<void, std::string> append_search_record(std::string& packed, const Operation& operation) {
  const LoweredTexts lowered(operation);
  const SearchTexts texts = lowered.view();
  const std::array<std::pair<std::string_view, std::string_view>, 4> fields = {{
      {"id", texts.id},
      {"summary", texts.summary},
      {"tool", texts.tool},
      {"about", texts.about},
  }};
  for (const auto& [name, text] : fields) {
    // The error names the field, as in "the summary holds a NUL character".
    if (text.find(field_end) != std::string_view::npos) {
      return std::unexpected("the " + std::string(name) + " holds a NUL character");
    }
    packed += text;
    packed += field_end;
  }
  packed += std::to_string(texts.summary_size);
  packed += field_end;
  return {};
}

std::optional<std::vector<SearchTexts>> read_search_records(std::string_view packed) {
  std::vector<SearchTexts> records;
  // Takes the bytes before the next NUL and drops them with the NUL; with no NUL left, the record
  // is cut short.
  const auto next_field = [&packed]() -> std::optional<std::string_view> {
    const std::size_t end = packed.find(field_end);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view field = packed.substr(0, end);
    packed.remove_prefix(end + 1);
    return field;
  };
  while (!packed.empty()) {
    SearchTexts texts;
    for (std::string_view* field : {&texts.id, &texts.summary, &texts.tool, &texts.about}) {
      const auto text = next_field();
      if (!text) return std::nullopt;
      *field = *text;
    }
    const auto size = next_field();
    if (!size) return std::nullopt;
    const auto [end, error] = std::from_chars(size->data(), size->data() + size->size(), texts.summary_size);
    // "3x" stops from_chars before the end and is refused.
    if (error != std::errc() || end != size->data() + size->size() || size->empty()) return std::nullopt;
    records.push_back(texts);
  }
  return records;
}

}  // namespace quenlor::ops
