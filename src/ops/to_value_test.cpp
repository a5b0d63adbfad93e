/*
 * Round-trip tests for Operation::to_value. Each fixture is read from catalog text, written to a
 * JSON object, and read back both from that object and from its compact text. Both readings must
 * equal the original and must write the same object again. Further tests pin the exact compact
 * text: members come out in declared order, absent optionals and false flags are left out, bounds
 * carry a fraction, and non-finite bounds are written as null.
 */
#include <cmath>
#include <limits>
#include <string>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "json/writer.h"
#include "ops/operation.h"

namespace quenlor::ops {
namespace {

// Reads one catalog entry. On a parse error the expectation records the message and a default
// Operation comes back, so the calling loop still runs over the remaining fixtures.
Operation read(std::string_view text) {
  auto r = Operation::from_json(text);
  EXPECT_TRUE(r) << r.error();
  return r ? **r : Operation{};
}

// Awkward operations: every optional present and absent, unknown words, defaults of every JSON
// type, bounds written as integers, odd texts.
const char* const fixtures[] = {
    R"({"id":"a.b","summary":"","method":"GET","path":"","class":"read","page":"none","params":[]})",
    R"({"id":"clients.getClient","summary":"Get a client","about":"Returns one \u201cvisible\u201d client.",
        "method":"GET","path":"/clients/{clientId}","class":"read","page":"none",
        "params":[{"n":"clientId","in":"path","t":"string","req":true,"fmt":"uuid"}],
        "agent":{"tool":"quenlor_get_client","rev":8,"risk":"read","approval":"allow",
                 "idem":"not_applicable","exec":"inline","out":"inline"}})",
    R"({"id":"x.y","summary":"S\n\"q\"\\","method":"patch","path":"/p/{a}/{b","class":"admin",
        "page":"offset","body":"raw","params":[
          {"n":"a","in":"cookie","t":"text","req":true,"null":true},
          {"n":"b","in":"body","t":"json","def":{"z":[1,-2,3.5,"s",null,true],"a":{}}},
          {"n":"c","in":"query","t":"integer","min":-9007199254740991,"max":9007199254740991,"def":25},
          {"n":"d","in":"query","t":"number","min":0.5,"max":1e300,"def":-0.0},
          {"n":"e","in":"header","t":"string","enum":["asc","desc",""],"minLen":1,"maxLen":200,
           "fmt":"date-time","def":"asc","d":"é 中"},
          {"n":"f","in":"body","t":"boolean","def":false},
          {"n":"g","in":"body","t":"array","def":[]},
          {"n":"h","in":"body","t":"object","def":18446744073709551615},
          {"n":"i","in":"body","t":"string","def":-9223372036854775808,"min":0,"max":0}],
        "agent":{"tool":"quenlor_x","rev":4294967295,"risk":"critical","approval":"never",
                 "minApproval":"confirm","idem":"always","exec":"later","out":"stream"}})",
    R"({"id":"w.z","summary":"S","method":"DELETE","path":"/w","class":"run","page":"page",
        "body":"fields","params":[],"agent":{"tool":"t","rev":0,"minApproval":"fresh_sign_in"}})",
    R"({"id":"c.d","summary":"S","method":"PUT","path":"/c","class":"write","page":"cursor",
        "params":[{"n":"cursor","in":"query","t":"string","null":true,"enum":[]}],
        "agent":{"tool":"t","rev":1,"risk":"sensitive","approval":"confirm",
                 "idem":"optional_replay","exec":"input_dependent","out":"operation_run"}})",
};

// The fixture defaults cover every JSON kind, including one that only an unsigned 64-bit integer
// holds and the signed 64-bit minimum, so equality shows that each survives writing and rereading.
// An ASSERT failure ends the whole test at that fixture.
TEST(OperationToValue, ReadsBackEqualFromTreeAndFromText) {
  for (const char* text : fixtures) {
    const Operation op = read(text);
    const boost::json::object value = op.to_value();
    // Reading the tree directly tests to_value without the text writer; the text reading below
    // adds the writer and the parser.
    auto from_tree = Operation::from_json(boost::json::value(value));
    ASSERT_TRUE(from_tree) << text << ": " << from_tree.error();
    EXPECT_EQ(**from_tree, op) << text;
    // The compact text is a catalog entry of its own.
    auto from_text = Operation::from_json(std::string_view(json::to_text(value)));
    ASSERT_TRUE(from_text) << text << ": " << from_text.error();
    EXPECT_EQ(**from_text, op) << text;
    // Writing again gives the same value.
    EXPECT_EQ((*from_tree)->to_value(), value) << text;
  }
}

TEST(OperationToValue, WritesDeclaredOrderAndLeavesAbsentValuesOut) {
  // The smallest fixture must come back byte for byte, so any member written without input, or any
  // reordered member, shows up here.
  EXPECT_EQ(json::to_text(read(fixtures[0]).to_value()),
            R"({"id":"a.b","summary":"","method":"GET","path":"","class":"read","page":"none","params":[]})");
  // Keys out of order in, declared order out; the catch-all is written as "unknown"; bounds get a
  // fraction; the revision stays an integer; minApproval sits between approval and idem.
  const Operation op = read(
      R"({"agent":{"out":"inline","minApproval":"allow","exec":"durable","idem":"required_replay",
                   "approval":"confirm","risk":"critical","rev":3,"tool":"t"},
          "params":[{"d":"D","def":5,"maxLen":9,"minLen":1,"max":2,"min":1,"fmt":"f",
                     "enum":["a"],"null":true,"req":true,"t":"integer","in":"query","n":"q"},
                    {"n":"r","in":"body","t":"string","req":false,"null":false}],
          "body":"fields","page":"cursor","class":"write","path":"/p","method":"POST",
          "about":"A","summary":"S","id":"a.b"})");
  // In the expected text the second parameter's explicit false flags are gone, min 1 and minLen 1
  // become 1.0 while def 5 stays 5, and risk "critical", which the reader does not know, comes out
  // as "unknown".
  EXPECT_EQ(json::to_text(op.to_value()),
            R"({"id":"a.b","summary":"S","about":"A","method":"POST","path":"/p","class":"write",)"
            R"("page":"cursor","body":"fields","params":[)"
            R"({"n":"q","in":"query","t":"integer","req":true,"null":true,"enum":["a"],"fmt":"f",)"
            R"("min":1.0,"max":2.0,"minLen":1.0,"maxLen":9.0,"def":5,"d":"D"},)"
            R"({"n":"r","in":"body","t":"string"}],)"
            R"("agent":{"tool":"t","rev":3,"risk":"unknown","approval":"confirm",)"
            R"("minApproval":"allow","idem":"required_replay","exec":"durable","out":"inline"}})");
}

TEST(OperationToValue, BoundsThatAreNotFiniteBecomeNull) {
  Operation op = read(fixtures[0]);
  // The parameter is built in code rather than read, since JSON text cannot carry infinity or NaN
  // as numbers.
  op.params.push_back(Param{.name = "n",
                            .location = Location::query,
                            .kind = Kind::number,
                            .min = -std::numeric_limits<double>::infinity(),
                            .max = std::nan("")});
  // Both bounds become null, while the other members keep their usual order.
  EXPECT_EQ(json::to_text(op.to_value().at("params")),
            R"([{"n":"n","in":"query","t":"number","min":null,"max":null}])");
}

}  // namespace
}  // namespace quenlor::ops
