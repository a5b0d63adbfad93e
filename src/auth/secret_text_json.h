#pragma once
// Reading a secret JSON string straight into its wiping holder, so that no ordinary string ever
// holds a copy of a token.

#include "auth/secret_text.h"
#include "json/record.h"

namespace quenlor::json {

template <>
struct ValueReader<SecretText> {
  static bool from_text(Tokenizer& tok, SecretText& out) {
    const Token t = tok.next();
    if (t != Token::string) return fail_type(tok, t, "a string");
    out = SecretText(tok.string());
    return true;
  }
  static TreeResult from_tree(const boost::json::value& v, SecretText& out) {
    if (!v.is_string()) return std::unexpected(invalid_type(describe(v), "a string"));
    out = SecretText(std::string_view(v.get_string()));
    return {};
  }
};

}  // namespace quenlor::json
