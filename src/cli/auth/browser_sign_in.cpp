/*
 * Runs the loopback or paste browser flow up to the token answer. The loopback flow binds a local
 * port first, so the redirect address can carry the real port. The paste flow uses the fixed paste
 * address instead. The authorization built from that address supplies the URL shown, or opened in
 * a browser, and the state that the loopback callback must match. The callback text is wiped as
 * soon as the code is taken from it, and the code is wiped after the exchange.
 */
#include "cli/auth/browser_sign_in.h"

#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include "auth/auth_failure.h"
#include "auth/authorization.h"
#include "auth/sign_in_requests.h"
#include "base/wipe.h"
#include "cli/auth/loopback.h"
#include "cli/browser.h"
#include "cli/prompt.h"
#include "cli/writers.h"
#include "output/text.h"
#include "unicode/white_space.h"

namespace quenlor::cli::auth {

// The agent wording asks to approve access rather than sign in. When no browser was opened, it
// tells the person to open the address, which is sanitized before printing.
std::string authorization_text(CredentialKind who, bool opened, std::string_view address) {
  return fmt::format("{} in the browser{}:\n\n  {}\n",
                     who == CredentialKind::agent ? "Approve this agent's access" : "Sign in",
                     opened ? " (it's open)" : "; open this address", text::sanitize(address, false).view());
}

platform::Task<std::expected<TokenResponse, Failure>> browser_sign_in(Invocation& invocation,
                                                                      const SignInContext& context) {
  const bool paste = context.flow == SignInFlow::paste;

  // Only the loopback flow holds a listener; in the paste flow `loopback` stays empty and is never
  // touched.
  std::optional<Loopback> loopback;
  std::string redirect(paste_redirect);
  if (!paste) {
    auto bound = bind_loopback(invocation.runtime);
    if (!bound) co_return std::unexpected(to_failure(std::move(bound.error())));
    loopback.emplace(std::move(*bound));
    // The redirect must name the port actually bound, which is only known after binding.
    redirect = fmt::format("http://127.0.0.1:{}{}", loopback->port, callback_path);
  }

  std::vector<Authorization::ExtraPair> extra;
  for (const auto& [key, value] : context.extra_pairs) extra.emplace_back(key, value);
  auto created = Authorization::create(context.server.metadata, context.client_id, redirect, context.scope,
                                       context.resource, extra);
  if (!created) co_return std::unexpected(to_failure(std::move(created.error())));
  const Authorization& authorization = *created;

  bool opened = false;
  // No browser is opened in the paste flow or with --no-browser; `opened` only changes the wording
  // shown.
  if (!paste && !flag_set(invocation.line.flags, "no-browser")) {
    opened = co_await open_browser(invocation.runtime, authorization.url());
  }

  boost::json::object event;
  event["event"] = "authorization_required";
  event["verification_uri"] = authorization.url();
  event["mode"] = paste ? "paste" : "loopback";
  print_event(invocation.output, authorization_text(context.who, opened, authorization.url()), std::move(event));

  std::string callback;
  if (paste) {
    auto line = co_await prompt_line(invocation.runtime, paste_prompt);
    if (!line) co_return std::unexpected(std::move(line.error()));
    callback = std::move(*line);
  } else {
    // The listener is handed over to the wait, which takes the callback whose state matches this
    // authorization.
    auto came = co_await wait_for_callback(std::move(loopback->listener), loopback->port, authorization.state(),
                                           *context.timers.sleeper);
    if (!came) co_return std::unexpected(to_failure(std::move(came.error())));
    callback = std::move(*came);
  }

  auto code = authorization.finish(unicode::trim(callback));
  // The callback is wiped whether or not `finish` got a code from it.
  base::wipe(callback);
  if (!code) co_return std::unexpected(to_failure(std::move(code.error())));
  auto tokens = co_await quenlor::login::exchange_code(context.server, authorization, *code);
  base::wipe(*code);
  if (!tokens) co_return std::unexpected(to_failure(std::move(tokens.error())));
  co_return std::move(*tokens);
}

}  // namespace quenlor::cli::auth
