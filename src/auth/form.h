#pragma once
// Form encoding of sign-in requests, and the reading of query pairs from a sign-in callback.
//
// A form (or query) is built by appending pairs: the key as given, "=", and the value
// form-encoded. Reading goes the other way: the query of an address is split into pairs at "&"
// and "=", and each side is percent-decoded. Keys may repeat; readers take the first pair with a
// given key.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "auth/secret_text.h"

namespace quenlor::login {

// One decoded query pair: key and value.
using QueryPair = std::pair<std::string, std::string>;

// Appends `value` form-encoded: A-Z a-z 0-9 - . _ ~ kept, a space as "+", every other byte as
// "%" and two upper-case hexadecimal digits.
void form_encode(std::string_view value, std::string& out);
void form_encode(std::string_view value, SecretText& out);  // for forms that carry a secret

// Appends "key=value" to a form or query being built, with "&" before it unless `out` is empty
// or ends with "?". The key is copied as given; the value is form-encoded.
void pair(std::string& out, std::string_view key, std::string_view value);
void pair(SecretText& out, std::string_view key, std::string_view value);

// Decodes one query component: "+" is a space, "%" and two hexadecimal digits the byte they
// name, any other "%" is kept. Bytes that are not UTF-8 become U+FFFD.
std::string percent_decode(std::string_view component);

// Splits one piece of a query (the text between two "&") at its first "=" and decodes both
// sides; a piece without "=" is a key with an empty value.
QueryPair split_query(std::string_view piece);

// The decoded pairs of the query of `text`: the text after its first "?" (or the whole text when
// it has none), up to its first "#". Every piece between "&" gives a pair, empty ones included.
std::vector<QueryPair> query_params(std::string_view text);

// The value of the first pair whose key is `key`.
std::optional<std::string_view> first_param(std::span<const QueryPair> pairs, std::string_view key);

// The value of the first "code" pair.
std::optional<std::string_view> code_param(std::span<const QueryPair> pairs);

}  // namespace quenlor::login
