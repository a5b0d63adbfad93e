/*
 * Supplies the error texts, the scalar, pair and enumeration readers and the record engine that
 * the record reader's templates call, each in a text form that pulls tokens from a Tokenizer and a
 * tree form that inspects a boost::json::value. Text readers fail by calling fail on the tokenizer
 * and returning false, so the message and its position stay in the tokenizer; tree readers return
 * the message in a TreeResult. A RecordLayout drives both forms: fields are found by key in object
 * form or taken by position in array form, and a bitset of seen fields lets required ones be
 * checked once the value ends.
 */
#include "json/record.h"

#include <bitset>
#include <charconv>

#include "json/access.h"
#include "json/tree.h"
#include "json/writer.h"

namespace quenlor::json {

namespace {

template <class Int>
std::string integer_text(Int n) {
  // 24 bytes hold the text of any 64-bit integer passed here (at most 20 digits, or 19 and a "-"),
  // so to_chars has room and r.ptr marks the end of the digits.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, r.ptr);
}

std::string quoted_string(std::string_view s) {
  // The value follows the word as write_string writes it, giving the {found} form such as string
  // "x" used in the error texts.
  std::string out = "string ";
  write_string(out, s);
  return out;
}

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`"
std::string one_of(std::span<const std::string_view> words) {
  auto tick = [](std::string_view w) { return "`" + std::string(w) + "`"; };
  // An empty list still gives a readable phrase, so an enumeration or record with no words or
  // fields yields a whole sentence.
  if (words.empty()) return "there are no variants";
  if (words.size() == 1) return tick(words[0]);
  if (words.size() == 2) return tick(words[0]) + " or " + tick(words[1]);
  // Three or more words are joined by commas with no "or" before the last.
  std::string out = "one of ";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ", ";
    out += tick(words[i]);
  }
  return out;
}

bool fail_with(Tokenizer& tok, std::string message) {
  tok.fail(std::move(message));
  return false;
}

// For errors about a value that should not be there at all: they point at its first byte.
bool fail_at_start(Tokenizer& tok, std::string message) {
  tok.fail(std::move(message), true);
  return false;
}

// Returns words.size() when the word is absent, which callers compare against; if a word is listed
// twice, the first index wins.
std::size_t find_word(std::span<const std::string_view> words, std::string_view word) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == word) return i;
  }
  return words.size();
}

// The largest number of fields a record may declare (one bit each for "seen").
constexpr std::size_t max_fields = 64;

}  // namespace

// ---- error texts ----

std::string describe_token(const Tokenizer& tok, Token token) {
  // Names the token the tokenizer has just returned, reading its number or string from the
  // tokenizer, so it must be called before the tokenizer moves on; closing tokens, end and error
  // all read as "end of input".
  switch (token) {
    case Token::null:
      return "null";
    case Token::true_value:
      return "boolean `true`";
    case Token::false_value:
      return "boolean `false`";
    case Token::uint64:
      return "integer `" + integer_text(tok.uint_value()) + "`";
    case Token::int64:
      return "integer `" + integer_text(tok.int_value()) + "`";
    case Token::float64:
      return "floating point `" + double_text(tok.double_value()) + "`";
    case Token::string:
    case Token::key:
      return quoted_string(tok.string());
    case Token::begin_array:
      return "sequence";
    case Token::begin_object:
      return "map";
    case Token::end_array:
    case Token::end_object:
    case Token::end:
    case Token::error:
      break;
  }
  return "end of input";
}

// The tree counterpart of describe_token, with the same words, so a text read and a tree read of
// the same input fail with the same message apart from the position.
std::string describe(const boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::null:
      return "null";
    case boost::json::kind::bool_:
      return v.get_bool() ? "boolean `true`" : "boolean `false`";
    case boost::json::kind::int64:
      return "integer `" + integer_text(v.get_int64()) + "`";
    case boost::json::kind::uint64:
      return "integer `" + integer_text(v.get_uint64()) + "`";
    case boost::json::kind::double_:
      return "floating point `" + double_text(v.get_double()) + "`";
    case boost::json::kind::string:
      return quoted_string(v.get_string());
    case boost::json::kind::array:
      return "sequence";
    case boost::json::kind::object:
      return "map";
  }
  // Reached only if kind() holds a value outside the listed enumerators.
  return "unknown";
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + integer_text(length) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::string duplicate_field(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

std::string unknown_field(std::string_view key, std::span<const std::string_view> expected) {
  return "unknown field `" + std::string(key) + "`, expected " + one_of(expected);
}

std::string unknown_variant(std::string_view word, std::span<const std::string_view> expected) {
  return "unknown variant `" + std::string(word) + "`, expected " + one_of(expected);
}

// An error token means the tokenizer has already failed with its own message; returning false
// without calling fail leaves that message in place.
bool fail_type(Tokenizer& tok, Token token, std::string_view expected) {
  if (token == Token::error) return false;
  return fail_with(tok, invalid_type(describe_token(tok, token), expected));
}

// ---- scalar readers ----

bool ValueReader<std::string>::from_text(Tokenizer& tok, std::string& out) {
  const Token t = tok.next();
  if (t != Token::string) return fail_type(tok, t, "a string");
  out.assign(tok.string());
  return true;
}

TreeResult ValueReader<std::string>::from_tree(const boost::json::value& v, std::string& out) {
  if (!v.is_string()) return std::unexpected(invalid_type(describe(v), "a string"));
  out.assign(v.get_string());
  return {};
}

bool ValueReader<bool>::from_text(Tokenizer& tok, bool& out) {
  const Token t = tok.next();
  if (t != Token::true_value && t != Token::false_value) return fail_type(tok, t, "a boolean");
  out = t == Token::true_value;
  return true;
}

TreeResult ValueReader<bool>::from_tree(const boost::json::value& v, bool& out) {
  if (!v.is_bool()) return std::unexpected(invalid_type(describe(v), "a boolean"));
  out = v.get_bool();
  return {};
}

bool ValueReader<double>::from_text(Tokenizer& tok, double& out) {
  // Every JSON number kind is accepted; integers convert to the nearest double, so
  // 9007199254740993 (2^53 + 1) reads as 9007199254740992.
  switch (const Token t = tok.next()) {
    case Token::uint64:
      out = static_cast<double>(tok.uint_value());
      return true;
    case Token::int64:
      out = static_cast<double>(tok.int_value());
      return true;
    case Token::float64:
      out = tok.double_value();
      return true;
    default:
      return fail_type(tok, t, "f64");
  }
}

TreeResult ValueReader<double>::from_tree(const boost::json::value& v, double& out) {
  if (!v.is_number()) return std::unexpected(invalid_type(describe(v), "f64"));
  out = v.to_number<double>();
  return {};
}

// max caps smaller unsigned types: with max 255, the text 300 fails as invalid value: integer
// `300`, expected {type_name}.
bool read_unsigned_text(Tokenizer& tok, std::uint64_t max, std::string_view type_name, std::uint64_t& out) {
  const Token t = tok.next();
  if (t == Token::uint64) {
    if (tok.uint_value() > max) {
      return fail_with(tok, invalid_value(describe_token(tok, t), type_name));
    }
    out = tok.uint_value();
    return true;
  }
  // A signed integer token gives an invalid value rather than an invalid type, as the tree reader
  // below does; floats and all other tokens give an invalid type.
  if (t == Token::int64) return fail_with(tok, invalid_value(describe_token(tok, t), type_name));
  return fail_type(tok, t, type_name);
}

// Same outcomes as read_unsigned_text: an integer above max or a signed integer is an invalid
// value, any other kind an invalid type.
TreeResult read_unsigned_tree(const boost::json::value& v, std::uint64_t max, std::string_view type_name,
                              std::uint64_t& out) {
  if (const auto n = non_negative_integer(v)) {
    if (*n > max) return std::unexpected(invalid_value(describe(v), type_name));
    out = *n;
    return {};
  }
  if (v.is_int64()) return std::unexpected(invalid_value(describe(v), type_name));
  return std::unexpected(invalid_type(describe(v), type_name));
}

bool ValueReader<boost::json::value>::from_text(Tokenizer& tok, boost::json::value& out) {
  return build_value(tok, out);
}

TreeResult ValueReader<boost::json::value>::from_tree(const boost::json::value& v, boost::json::value& out) {
  // The whole subtree is assigned into out.
  out = v;
  return {};
}

bool ValueReader<RawJson>::from_text(Tokenizer& tok, RawJson& out) {
  // A failed read still sets out.text; the false result tells the caller not to use it.
  out.text = tok.raw_value();
  return !tok.failed();
}

TreeResult ValueReader<RawJson>::from_tree(const boost::json::value& v, RawJson& out) {
  // From a tree only the compact text written back exists, so the source's white space and number
  // spellings are not kept.
  out.text = to_text(v);
  return {};
}

// ---- pairs ----

bool begin_pair_text(Tokenizer& tok) {
  // A pair is read as [first, second]: a caller runs this, then for index 0 and 1
  // pair_element_text followed by that element's reader, then end_pair_text.
  const Token t = tok.next();
  if (t != Token::begin_array) return fail_type(tok, t, "a tuple of size 2");
  return true;
}

bool pair_element_text(Tokenizer& tok, std::size_t index) {
  const Token t = tok.peek();
  if (t == Token::error) return false;
  // A closing bracket before element `index` is consumed and then reported; for example [1] fails
  // at index 1 with invalid length 1, expected a tuple of size 2.
  if (t == Token::end_array) {
    tok.next();
    return fail_with(tok, invalid_length(index, "a tuple of size 2"));
  }
  return true;
}

bool end_pair_text(Tokenizer& tok) {
  const Token t = tok.peek();
  if (t == Token::error) return false;
  // A third element is left unread and reported from its first byte as trailing characters.
  if (t != Token::end_array) return fail_at_start(tok, "trailing characters");
  tok.next();
  return true;
}

// The tree form checks only the length, and the caller then reads elements 0 and 1; too few and
// too many get different expected phrases, as the record tree reader's length errors do.
TreeResult check_pair_tree(const boost::json::value& v) {
  if (!v.is_array()) return std::unexpected(invalid_type(describe(v), "a tuple of size 2"));
  const std::size_t n = v.get_array().size();
  if (n < 2) return std::unexpected(invalid_length(n, "a tuple of size 2"));
  if (n > 2) return std::unexpected(invalid_length(n, "fewer elements in array"));
  return {};
}

// ---- enumerations ----

namespace {

// With a catch-all, an unknown word leaves index at words.size(), which is the catch-all's value.
bool word_index_text(Tokenizer& tok, const EnumLayout& layout, std::string_view word, std::size_t& index) {
  index = find_word(layout.words, word);
  if (index == layout.words.size() && !layout.has_catch_all) {
    return fail_with(tok, unknown_variant(word, layout.words));
  }
  return true;
}

}  // namespace

bool read_enum_text(Tokenizer& tok, const EnumLayout& layout, std::size_t& index) {
  const Token t = tok.next();
  if (t == Token::error) return false;
  if (t == Token::string) return word_index_text(tok, layout, tok.string(), index);
  // Any other token, a number for example, fails at its first byte with "expected value", while
  // the tree reader below says invalid type ..., expected string or map.
  if (t != Token::begin_object) return fail_at_start(tok, "expected value");

  // {"word": null}: exactly one member whose value is null.
  const Token key = tok.next();
  if (key == Token::error) return false;
  // An empty object {} lands here: the token after the opening brace is its end, not a key.
  if (key != Token::key) {
    return fail_with(tok, invalid_value("map", "map with a single key"));
  }
  if (!word_index_text(tok, layout, tok.string(), index)) return false;
  const Token value = tok.next();
  // The member's value must be null: {"a":1} fails with invalid type: integer `1`, expected unit,
  // and an error token passes through fail_type unchanged.
  if (value != Token::null) return fail_type(tok, value, "unit");
  const Token close = tok.next();
  if (close == Token::error) return false;
  // A second member, as in {"a":null,"b":null}, fails here, after the first word was already
  // looked up and its index set.
  if (close != Token::end_object) {
    return fail_with(tok, invalid_value("map", "map with a single key"));
  }
  return true;
}

// Takes the same shapes as read_enum_text, but an object's size is checked before its word, so
// {"zzz":null,"b":null} is reported as not a single key instead of as an unknown variant.
TreeResult read_enum_tree(const boost::json::value& v, const EnumLayout& layout, std::size_t& index) {
  std::string_view word;
  if (v.is_string()) {
    word = v.get_string();
  } else if (v.is_object()) {
    const auto& o = v.get_object();
    if (o.size() != 1) return std::unexpected(invalid_value("map", "map with a single key"));
    if (!o.begin()->value().is_null()) {
      return std::unexpected(invalid_type(describe(o.begin()->value()), "unit"));
    }
    word = o.begin()->key();
  } else {
    return std::unexpected(invalid_type(describe(v), "string or map"));
  }
  index = find_word(layout.words, word);
  if (index == layout.words.size() && !layout.has_catch_all) {
    return std::unexpected(unknown_variant(word, layout.words));
  }
  return {};
}

// ---- records ----

namespace {

std::string struct_name(const RecordLayout& layout) { return "struct " + std::string(layout.name); }

std::string struct_with_elements(const RecordLayout& layout) {
  return struct_name(layout) + " with " + integer_text(layout.fields.size()) + " elements";
}

// Copies the keys into a contiguous list so one_of, which takes a span of words, can print them;
// it runs only on the unknown-field error path.
std::vector<std::string_view> field_keys(const RecordLayout& layout) {
  std::vector<std::string_view> keys;
  for (const auto& f : layout.fields) keys.push_back(f.key);
  return keys;
}

// The first required field that is not set, in declared order.
const FieldLayout* first_missing(const RecordLayout& layout, const std::bitset<max_fields>& seen) {
  // Only the first is reported, so with required fields a and b both absent the error names `a`,
  // whatever order the input used.
  for (std::size_t i = 0; i < layout.fields.size(); ++i) {
    if (layout.fields[i].required && !seen[i]) return &layout.fields[i];
  }
  return nullptr;
}

// In array form, whether the fields from `count` on may be left out.
bool rest_may_be_absent(const RecordLayout& layout, std::size_t count) {
  // exact_array_length overrides the other two rules: with three fields, a count of 2 fails even
  // if the third field is optional.
  if (layout.exact_array_length) return count >= layout.fields.size();
  // Otherwise min_array_length must be met and every field left out must be optional; with min 1
  // and fields a (required) and b (optional), count 0 fails and count 1 passes.
  if (count < layout.min_array_length) return false;
  for (std::size_t i = count; i < layout.fields.size(); ++i) {
    if (layout.fields[i].required) return false;
  }
  return true;
}

std::size_t find_field(const RecordLayout& layout, std::string_view key) {
  for (std::size_t i = 0; i < layout.fields.size(); ++i) {
    if (layout.fields[i].key == key) return i;
  }
  return layout.fields.size();
}

bool read_object_text(Tokenizer& tok, const RecordLayout& layout, void* record) {
  // seen is indexed by field position, so a layout holds at most max_fields fields.
  std::bitset<max_fields> seen;
  while (true) {
    const Token t = tok.next();
    if (t == Token::error) return false;
    if (t == Token::end_object) break;
    // The grammar guarantees a key here.
    const std::size_t i = find_field(layout, tok.string());
    // An unknown key's value is consumed with skip_value so the loop's next token is the following
    // key or the closing brace.
    if (i == layout.fields.size()) {
      if (layout.deny_unknown_fields) {
        const auto keys = field_keys(layout);
        return fail_with(tok, unknown_field(tok.string(), keys));
      }
      if (!tok.skip_value()) return false;
      continue;
    }
    // The repeated key is refused before its second value is read; the first value stays written
    // in the record.
    if (seen[i]) return fail_with(tok, duplicate_field(layout.fields[i].key));
    seen[i] = true;
    // The field's reader writes straight into the record through its member pointer, and a failure
    // keeps the message it left in the tokenizer.
    if (!layout.fields[i].from_text(tok, record)) return false;
  }
  // Missing fields are checked only after the closing brace, so a type or unknown-key error
  // anywhere in the object is reported before a missing field.
  if (const FieldLayout* missing = first_missing(layout, seen)) {
    return fail_with(tok, missing_field(missing->key));
  }
  return true;
}

bool read_array_text(Tokenizer& tok, const RecordLayout& layout, void* record) {
  // Fields are read by position; the loop stops at the closing bracket or after the last declared
  // field, whichever comes first.
  std::size_t count = 0;
  for (; count < layout.fields.size(); ++count) {
    const Token t = tok.peek();
    if (t == Token::error) return false;
    if (t == Token::end_array) break;
    if (!layout.fields[count].from_text(tok, record)) return false;
  }
  const Token t = tok.peek();
  if (t == Token::error) return false;
  // More values than fields: the first extra value is reported from its first byte without being
  // read, for example the 3 in [1,2,3] for a two-field record.
  if (t != Token::end_array) return fail_at_start(tok, "trailing characters");
  tok.next();
  // The length rule is checked after the bracket is consumed; [] for a record whose first field is
  // required gives invalid length 0, expected struct X with M elements.
  if (!rest_may_be_absent(layout, count)) {
    return fail_with(tok, invalid_length(count, struct_with_elements(layout)));
  }
  return true;
}

}  // namespace

// The first token picks the form: an opening brace for keys, an opening bracket for positions;
// anything else, an error token included, goes to fail_type.
bool read_record_text(Tokenizer& tok, const RecordLayout& layout, void* record) {
  const Token t = tok.next();
  if (t == Token::begin_object) return read_object_text(tok, layout, record);
  if (t == Token::begin_array) return read_array_text(tok, layout, record);
  return fail_type(tok, t, struct_name(layout));
}

TreeResult read_record_tree(const boost::json::value& v, const RecordLayout& layout, void* record) {
  if (v.is_object()) {
    // This form has no duplicate check; seen only feeds the missing-field check below.
    std::bitset<max_fields> seen;
    for (const auto& member : v.get_object()) {
      const std::size_t i = find_field(layout, member.key());
      if (i == layout.fields.size()) {
        if (layout.deny_unknown_fields) {
          const auto keys = field_keys(layout);
          return std::unexpected(unknown_field(member.key(), keys));
        }
        continue;
      }
      seen[i] = true;
      // Reading stops at the first failing field, in the object's member order, and its message is
      // returned unchanged.
      if (auto r = layout.fields[i].from_tree(member.value(), record); !r) return r;
    }
    if (const FieldLayout* missing = first_missing(layout, seen)) {
      return std::unexpected(missing_field(missing->key));
    }
    return {};
  }
  if (v.is_array()) {
    const auto& a = v.get_array();
    // count is capped by both sizes, so elements beyond the declared fields are never read.
    const std::size_t count = std::min(a.size(), layout.fields.size());
    for (std::size_t i = 0; i < count; ++i) {
      if (auto r = layout.fields[i].from_tree(a[i], record); !r) return r;
    }
    // Too few is checked before too many; [1] against three fields with exact_array_length gives
    // invalid length 1, expected struct X with 3 elements.
    if (!rest_may_be_absent(layout, count)) {
      return std::unexpected(invalid_length(a.size(), struct_with_elements(layout)));
    }
    // In the tree form extra elements are refused only after every field was read, while the text
    // form reports them as trailing characters at the first extra value.
    if (a.size() > layout.fields.size()) {
      return std::unexpected(invalid_length(a.size(), "fewer elements in array"));
    }
    return {};
  }
  // Any kind other than an object or an array names the record in an invalid-type error, for
  // example invalid type: null, expected struct X.
  return std::unexpected(invalid_type(describe(v), struct_name(layout)));
}

}  // namespace quenlor::json
