/*
 * Ranks operations for a free-text query. tokens turns the query into lower-cased words; rank
 * scores each candidate's lower-cased texts with score_texts, drops any missing a word, sorts the
 * rest and returns the best positions. The free search lowers each operation's texts on the spot,
 * while Registry::search uses search_texts() and maps positions back through entry, so both share
 * one ranking.
 */
#include "ops/search.h"

#include <algorithm>
#include <tuple>

#include "ops/registry.h"
#include "unicode/case.h"
#include "unicode/utf8.h"
#include "unicode/white_space.h"

namespace quenlor::ops {
namespace {

// At most 4 points a word, so any whole-summary hit outranks every other hit of up to 24 words.
constexpr std::uint32_t whole_summary_points = 100;
constexpr std::uint32_t id_points = 4;
constexpr std::uint32_t summary_points = 3;
constexpr std::uint32_t tool_points = 2;
constexpr std::uint32_t about_points = 1;

// A byte substring test with no word boundaries: "contact" is found in "invitecontact".
bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// The words joined by one blank: what a summary must equal to earn the whole-summary points.
std::string joined(std::span<const std::string> words) {
  std::string query;
  for (const auto& word : words) {
    if (!query.empty()) query += ' ';
    query += word;
  }
  return query;
}

// Each word scores once, for the first text holding it; a repeated word scores again, and a word
// found nowhere ends scoring with none. "list clients" against id "clients.listclients" and that
// summary: 100 + 4 + 4 = 108.
std::optional<std::uint32_t> score_texts(const SearchTexts& texts, std::span<const std::string> words,
                                         std::string_view whole_query) {
  std::uint32_t total = whole_query == texts.summary ? whole_summary_points : 0;
  for (const auto& word : words) {
    if (contains(texts.id, word)) {
      total += id_points;
    } else if (contains(texts.summary, word)) {
      total += summary_points;
    } else if (contains(texts.tool, word)) {
      total += tool_points;
    } else if (contains(texts.about, word)) {
      total += about_points;
    } else {
      return std::nullopt;
    }
  }
  return total;
}

struct SearchHit {
  std::uint32_t score;
  std::size_t summary_size;
  std::string_view id;  // as written
  std::size_t position;
};

// The positions of the best `limit` of the candidates, best first. `id_of(i)` is the i-th
// candidate's id as written and `texts[i]` its search texts.
template <class IdOf>
std::vector<std::size_t> rank(std::span<const SearchTexts> texts, IdOf id_of, std::string_view query,
                              std::size_t limit) {
  const std::vector<std::string> words = tokens(query);
  // A blank query has no words and matches nothing, not everything.
  if (words.empty() || limit == 0) return {};
  const std::string whole_query = joined(words);

  std::vector<SearchHit> hits;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (const auto points = score_texts(texts[i], words, whole_query)) {
      hits.push_back({*points, texts[i].summary_size, id_of(i), i});
    }
  }
  // b.score sits on the left so higher scores sort first; stable_sort keeps hits equal on all
  // three keys in input order.
  std::stable_sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) {
    // Higher score first, then the shorter summary, then the id in byte order.
    return std::tuple(b.score, a.summary_size, a.id) < std::tuple(a.score, b.summary_size, b.id);
  });

  std::vector<std::size_t> best;
  best.reserve(std::min(limit, hits.size()));
  for (std::size_t i = 0; i < hits.size() && i < limit; ++i) best.push_back(hits[i].position);
  return best;
}

}  // namespace

// Each white-space code point ends the word before it, and the next starts after that code point's
// bytes; words are lowered whole, since full lowering can change their length.
std::vector<std::string> tokens(std::string_view query) {
  std::vector<std::string> words;
  std::size_t start = 0;
  std::size_t pos = 0;
  // Consecutive blanks leave empty pieces, dropped here.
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
  return score_texts(LoweredTexts(operation).view(), words, joined(words));
}

std::vector<SharedOperation> search(std::span<const SharedOperation> operations, std::string_view query,
                                    std::size_t limit) {
  std::vector<LoweredTexts> lowered;
  lowered.reserve(operations.size());
  for (const auto& operation : operations) lowered.emplace_back(*operation);
  // The views point into lowered's strings, so they are taken only once lowered stops growing;
  // moving short strings would leave earlier views dangling.
  std::vector<SearchTexts> texts;
  texts.reserve(lowered.size());
  for (const auto& one : lowered) texts.push_back(one.view());

  // The id as written, not lowered, breaks the last tie.
  const auto id_of = [&](std::size_t i) { return std::string_view(operations[i]->id); };
  std::vector<SharedOperation> best;
  for (const std::size_t i : rank(texts, id_of, query, limit)) best.push_back(operations[i]);
  return best;
}

std::vector<SharedOperation> Registry::search(std::string_view query, std::size_t limit) const {
  const auto id_of = [this](std::size_t i) { return std::string_view(ids_[i]); };
  std::vector<SharedOperation> best;
  for (const std::size_t i : rank(search_texts(), id_of, query, limit)) best.push_back(entry(i));
  return best;
}

}  // namespace quenlor::ops
