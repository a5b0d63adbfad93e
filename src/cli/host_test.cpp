/*
 * Checks the order in which resolve_issuer picks its source, trailing-slash removal, and refusals,
 * through a table of cases. Each case builds a full Invocation from a parsed command line,
 * settings holding an optional "host", an environment and one shared runtime.
 */
#include "cli/host.h"

#include <gtest/gtest.h>

#include "command_inputs.h"
#include "platform/runtime.h"

namespace quenlor::cli {
namespace {

using test::env_of;
using test::parse;
using test::split;
using test::Vars;

TEST(ResolveIssuer, FlagThenEnvironmentThenSettingsThenTheDefault) {
  // Created once; every Invocation holds a reference to it.
  const auto runtime = platform::Runtime::create().value();
  struct Case {
    const char* words;
    Vars env;
    const char* saved;   // "host" of config.json as JSON text, or null
    const char* issuer;  // null: refused
    const char* message;
  };
  // The cases cover, in order: the default alone; the flag beating both the environment and the
  // settings; the environment beating the settings; an empty QUENLOR_HOST skipped; a non-string
  // setting ignored; an empty string setting refused; an empty flag refused; an address with a
  // path refused; and plain http to an address with a port accepted.
  const Case cases[] = {
      {"version", {}, nullptr, "https://app.quenlor.com", ""},
      {"version --host https://a.example//",
       {{"QUENLOR_HOST", "https://b.example"}},
       R"("https://c.example")",
       "https://a.example",
       ""},
      {"version", {{"QUENLOR_HOST", "https://b.example/"}}, R"("https://c.example")", "https://b.example", ""},
      {"version", {{"QUENLOR_HOST", ""}}, R"("https://c.example")", "https://c.example", ""},
      {"version", {}, "42", "https://app.quenlor.com", ""},
      {"version",
       {},
       R"("")",
       nullptr,
       "--host must be a Quenlor address such as https://app.quenlor.com (https), not \"\"."},
      {"version --host=",
       {},
       nullptr,
       nullptr,
       "--host must be a Quenlor address such as https://app.quenlor.com (https), not \"\"."},
      {"version --host http://example.com/x/",
       {},
       nullptr,
       nullptr,
       "--host must be a Quenlor address such as https://app.quenlor.com (https), not "
       "\"http://example.com/x/\"."},
      {"version --host http://127.0.0.1:9/", {}, nullptr, "http://127.0.0.1:9", ""},
  };
  for (const auto& c : cases) {
    // "version" is used as the command only so that parsing succeeds; the host resolution does not
    // depend on it.
    auto line = main::parse_command_line(split(c.words));
    ASSERT_TRUE(line) << c.words;
    Settings settings;
    // The saved value is parsed as JSON, so "42" is a number and R"("")" is an empty string.
    if (c.saved) settings.doc.emplace("host", parse(c.saved));
    Output output;
    const Invocation invocation{std::move(*line), std::move(settings), output.mode,
                                output,           env_of(c.env),       *runtime};
    const auto issuer = resolve_issuer(invocation);
    if (c.issuer) {
      ASSERT_TRUE(issuer) << c.words << ": " << issuer.error().message;
      // The slash-free origin is compared through the issuer's text.
      EXPECT_EQ(issuer->text(), c.issuer) << c.words;
    } else {
      ASSERT_FALSE(issuer) << c.words;
      EXPECT_EQ(issuer.error().code, "INVALID_INPUT");
      // Refusals are INVALID_INPUT with the usage exit kind.
      EXPECT_EQ(issuer.error().kind, ExitKind::usage);
      EXPECT_EQ(issuer.error().message, c.message) << c.words;
    }
  }
}

}  // namespace
}  // namespace quenlor::cli
