#pragma once
// The eleven closed vocabularies of the catalog. Each value has one word, its only text form in
// the catalog's JSON and on screen. Every enumeration but `Body` ends with `unknown`, which any
// word outside its list reads as (and which is written back and shown as "unknown").

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "json/record.h"

namespace quenlor::ops {

// The HTTP method of an operation's REST route.
enum class Method : std::uint8_t { GET, POST, PUT, PATCH, DELETE, unknown };
// Whether an operation reads, writes or runs.
enum class Class : std::uint8_t { read, write, run, unknown };
// How an operation pages its results.
enum class Page : std::uint8_t { none, cursor, page, unknown };
// The kind of request body an operation sends. No catch-all: another word fails the read.
enum class Body : std::uint8_t { fields, raw };
// Where a parameter travels in the request.
enum class Location : std::uint8_t { path, query, header, body, unknown };
// The JSON type of a parameter's value; `json` is any JSON value.
enum class Kind : std::uint8_t { string, integer, number, boolean, array, object, json, unknown };
// The agent facts: risk level, approval level, replay rule, execution mode, output strategy.
enum class Risk : std::uint8_t { read, routine_write, sensitive, high_risk, unknown };
enum class Approval : std::uint8_t { allow, confirm, fresh_sign_in, unknown };
enum class Idempotency : std::uint8_t { not_applicable, optional_replay, required_replay, unknown };
enum class Exec : std::uint8_t { inline_, durable, input_dependent, unknown };
enum class Out : std::uint8_t { inline_, operation_run, resource, unknown };

}  // namespace quenlor::ops

namespace quenlor::json {

template <>
struct EnumTraits<ops::Method> {
  static constexpr std::string_view words[] = {"GET", "POST", "PUT", "PATCH", "DELETE"};
  static constexpr EnumLayout layout{words, true};
};

template <>
struct EnumTraits<ops::Class> {
  static constexpr std::string_view words[] = {"read", "write", "run"};
  static constexpr EnumLayout layout{words, true};
};

template <>
struct EnumTraits<ops::Page> {
  static constexpr std::string_view words[] = {"none", "cursor", "page"};
  static constexpr EnumLayout layout{words, true};
};

template <>
struct EnumTraits<ops::Body> {
  static constexpr std::string_view words[] = {"fields", "raw"};
  static constexpr EnumLayout layout{words, false};
};

template <>
struct EnumTraits<ops::Location> {
  static constexpr std::string_view words[] = {"path", "query", "header", "body"};
  static constexpr EnumLayout layout{words, true};
};

template <>
struct EnumTraits<ops::Kind> {
  static constexpr std::string_view words[] = {"string", "integer", "number", "boolean",
                                               "array",  "object",  "json"};
  static constexpr EnumLayout layout{words, true};
};

template <>
struct EnumTraits<ops::Risk> {
  static constexpr std::string_view words[] = {"read", "routine_write", "sensitive", "high_risk"};
  static constexpr EnumLayout layout{words, true};
};

template <>
struct EnumTraits<ops::Approval> {
  static constexpr std::string_view words[] = {"allow", "confirm", "fresh_sign_in"};
  static constexpr EnumLayout layout{words, true};
};

template <>
struct EnumTraits<ops::Idempotency> {
  static constexpr std::string_view words[] = {"not_applicable", "optional_replay", "required_replay"};
  static constexpr EnumLayout layout{words, true};
};

template <>
struct EnumTraits<ops::Exec> {
  static constexpr std::string_view words[] = {"inline", "durable", "input_dependent"};
  static constexpr EnumLayout layout{words, true};
};

template <>
struct EnumTraits<ops::Out> {
  static constexpr std::string_view words[] = {"inline", "operation_run", "resource"};
  static constexpr EnumLayout layout{words, true};
};

// The catch-all is declared right after the listed words, so it reads as index words.size().
template <class E>
constexpr bool catch_all_follows_words() {
  return std::size(EnumTraits<E>::words) == static_cast<std::size_t>(E::unknown);
}
static_assert(catch_all_follows_words<ops::Method>());
static_assert(catch_all_follows_words<ops::Class>());
static_assert(catch_all_follows_words<ops::Page>());
static_assert(catch_all_follows_words<ops::Location>());
static_assert(catch_all_follows_words<ops::Kind>());
static_assert(catch_all_follows_words<ops::Risk>());
static_assert(catch_all_follows_words<ops::Approval>());
static_assert(catch_all_follows_words<ops::Idempotency>());
static_assert(catch_all_follows_words<ops::Exec>());
static_assert(catch_all_follows_words<ops::Out>());

}  // namespace quenlor::json

namespace quenlor::ops {

template <class E>
concept CatalogEnum = requires {
  json::EnumTraits<E>::layout;
}
&&std::same_as<std::underlying_type_t<E>, std::uint8_t>;

// The value's word; a catch-all gives "unknown".
template <CatalogEnum E>
constexpr std::string_view word(E value) {
  const auto words = json::EnumTraits<E>::layout.words;
  const auto i = static_cast<std::size_t>(value);
  return i < words.size() ? words[i] : std::string_view("unknown");
}

// The display forms used by help: exactly the word, never padded.
inline std::string to_string(Kind value) { return std::string(word(value)); }
inline std::string to_string(Approval value) { return std::string(word(value)); }
inline std::string to_string(Risk value) { return std::string(word(value)); }

// A formatter that writes the word and ignores any format options (width, fill, alignment).
struct WordFormatter {
  constexpr auto parse(fmt::format_parse_context& ctx) {
    auto it = ctx.begin();
    int depth = 0;  // nested braces of a dynamic width such as {:{}}
    for (; it != ctx.end(); ++it) {
      if (*it == '{') {
        ++depth;
      } else if (*it == '}') {
        if (depth == 0) break;
        --depth;
      }
    }
    return it;
  }
  template <class E, class Context>
  auto format(E value, Context& ctx) const {
    const std::string_view w = word(value);
    return std::copy(w.begin(), w.end(), ctx.out());
  }
};

}  // namespace quenlor::ops

template <>
struct fmt::formatter<quenlor::ops::Kind> : quenlor::ops::WordFormatter {};
template <>
struct fmt::formatter<quenlor::ops::Approval> : quenlor::ops::WordFormatter {};
template <>
struct fmt::formatter<quenlor::ops::Risk> : quenlor::ops::WordFormatter {};
