#include "ops/search.h"

#include <algorithm>
#include <tuple>

#include "ops/registry.h"
#include "unicode/case.h"
#include "unicode/utf8.h"
#include "unicode/white_space.h"

namespace quenlor::ops {
namespace {

constexpr std::uint32_t whole_summary_points = 100;
constexpr std::uint32_t id_points = 4;
constexpr std::uint32_t summary_points = 3;
constexpr std::uint32_t tool_points = 2;
constexpr std::uint32_t about_points = 1;

struct SearchHit {
  std::uint32_t score;
  SharedOperation operation;
};

bool contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

}  // namespace

std::vector<std::string> tokens(std::string_view query) {
  std::vector<std::string> words;
  std::size_t start = 0;
  std::size_t pos = 0;
  const auto end_word = [&](std::size_t end) {
    if (end > start) words.push_back(unicode::to_lower(query.substr(start, end - start)));
  };
  while (pos < query.size()) {
    const unicode::Decoded d = unicode::decode(query, pos);
    if (unicode::is_white_space(d.cp)) {
      end_word(pos);
      start = pos + d.length;
    }
    pos += d.length;
  }
  end_word(pos);
  return words;
}

std::optional<std::uint32_t> score(const Operation& operation, std::span<const std::string> words) {
  const std::string id = unicode::to_lower(operation.id);
  const std::string summary = unicode::to_lower(operation.summary);
  const std::string tool = operation.agent ? unicode::to_lower(operation.agent->tool) : std::string();
  const std::string about = operation.about ? unicode::to_lower(*operation.about) : std::string();

  std::string query;
  for (const auto& word : words) {
    if (!query.empty()) query += ' ';
    query += word;
  }
  std::uint32_t total = query == summary ? whole_summary_points : 0;

  for (const auto& word : words) {
    if (contains(id, word)) {
      total += id_points;
    } else if (contains(summary, word)) {
      total += summary_points;
    } else if (contains(tool, word)) {
      total += tool_points;
    } else if (contains(about, word)) {
      total += about_points;
    } else {
      return std::nullopt;
    }
  }
  return total;
}

std::vector<SharedOperation> search(std::span<const SharedOperation> operations,
                                    std::string_view query, std::size_t limit) {
  const std::vector<std::string> words = tokens(query);
  if (words.empty() || limit == 0) return {};

  std::vector<SearchHit> hits;
  for (const auto& operation : operations) {
    if (const auto points = score(*operation, words)) hits.push_back({*points, operation});
  }
  std::stable_sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) {
    // Higher score first, then the shorter summary, then the id in byte order.
    return std::tuple(b.score, a.operation->summary.size(), std::string_view(a.operation->id)) <
           std::tuple(a.score, b.operation->summary.size(), std::string_view(b.operation->id));
  });

  std::vector<SharedOperation> best;
  best.reserve(std::min(limit, hits.size()));
  for (std::size_t i = 0; i < hits.size() && i < limit; ++i) best.push_back(std::move(hits[i].operation));
  return best;
}

std::vector<SharedOperation> Registry::search(std::string_view query, std::size_t limit) const {
  return ops::search(all(), query, limit);
}

}  // namespace quenlor::ops
