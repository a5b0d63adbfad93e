#include "json/tree.h"

#include <array>

#include <boost/container/small_vector.hpp>
#include <boost/json/value_stack.hpp>

namespace quenlor::json {

bool build_value(Tokenizer& tok, boost::json::value& out, boost::json::storage_ptr storage) {
  // The stack's own working memory is this buffer, then the default allocator, which takes it
  // back when the stack is done, so an arena holds only the tree. A small value (a record of a
  // list) needs no allocation for it.
  std::array<unsigned char, 4096> working_memory;
  boost::json::value_stack stack({}, working_memory.data(), working_memory.size());
  stack.reset(storage);
  boost::container::small_vector<std::size_t, 32> counts;  // elements (or members) of each open container
  Token t = tok.next();
  // The depth at which the value is complete. (The first token may have been peeked already,
  // so the tokenizer's depth is read after taking it.)
  const std::size_t outer = t == Token::begin_object || t == Token::begin_array ? tok.depth() - 1 : tok.depth();
  // Each token names what may follow it, so the next one is asked for directly.
  while (true) {
    switch (t) {
      case Token::begin_object:
        counts.push_back(0);
        t = tok.next_after_begin_object();
        continue;
      case Token::begin_array:
        counts.push_back(0);
        t = tok.next_after_begin_array();
        continue;
      case Token::key:
        stack.push_key(tok.string());
        t = tok.next_after_key();
        continue;
      case Token::end_object:
        stack.push_object(counts.back());
        counts.pop_back();
        break;
      case Token::end_array:
        stack.push_array(counts.back());
        counts.pop_back();
        break;
      case Token::string:
        stack.push_string(tok.string());
        break;
      case Token::uint64:
        stack.push_uint64(tok.uint_value());
        break;
      case Token::int64:
        stack.push_int64(tok.int_value());
        break;
      case Token::float64:
        stack.push_double(tok.double_value());
        break;
      case Token::true_value:
        stack.push_bool(true);
        break;
      case Token::false_value:
        stack.push_bool(false);
        break;
      case Token::null:
        stack.push_null();
        break;
      case Token::end:
        tok.fail("expected value", true);
        return false;
      case Token::error:
        return false;
    }
    // A value is complete: the whole one, or one more in the innermost open container.
    if (tok.depth() == outer) break;
    ++counts.back();
    t = tok.next_after_value();
  }
  out = stack.release();
  return true;
}

bool build_tree(std::string_view text, boost::json::value& out, std::string& error,
                boost::json::storage_ptr storage) {
  Tokenizer tok(text);
  if (!build_value(tok, out, std::move(storage)) || !tok.finish()) {
    error = tok.error_text();
    return false;
  }
  return true;
}

}  // namespace quenlor::json
