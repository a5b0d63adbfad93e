// The one table through which the dispatcher reaches the command handlers that live outside it.
// A handler that is built later is added here; an empty entry makes its command "not available".

#include <fmt/format.h>

#include "cli/api/api.h"
#include "cli/approvals/decide.h"
#include "cli/approvals/lists.h"
#include "cli/approvals/wait.h"
#include "cli/auth/login.h"
#include "cli/auth/logout.h"
#include "cli/auth/status.h"
#include "cli/handlers.h"
#include "cli/help/commands.h"
#include "cli/help/describe.h"
#include "cli/help/op_search.h"
#include "cli/help/suggest.h"
#include "cli/mcp_install/mcp_install.h"
#include "cli/run/op_run.h"

namespace quenlor::cli {

const CommandHandlers& handlers() {
  static const CommandHandlers table = [] {
    CommandHandlers t;
    t.help = help::help_handler;
    t.unknown_command = help::unknown_command_words;
    t.find_operation = help::find_operation;
    t.run_operation = run::op_run;
    t.builtin[static_cast<std::size_t>(Builtin::auth_login)] = auth::login;
    t.builtin[static_cast<std::size_t>(Builtin::auth_status)] = auth::status;
    t.builtin[static_cast<std::size_t>(Builtin::approvals_approve)] = approvals::approve;
    t.builtin[static_cast<std::size_t>(Builtin::approvals_decline)] = approvals::decline;
    t.builtin[static_cast<std::size_t>(Builtin::approvals_wait)] = approvals::wait_handler;
    t.builtin[static_cast<std::size_t>(Builtin::op_list)] = help::op_list_handler;
    t.builtin[static_cast<std::size_t>(Builtin::op_describe)] = help::op_describe_handler;
    t.builtin[static_cast<std::size_t>(Builtin::schema)] = help::schema_handler;
    t.builtin[static_cast<std::size_t>(Builtin::completions)] = help::completions_handler;
    t.builtin[static_cast<std::size_t>(Builtin::mcp_install)] = mcp_install::handler;
    t.builtin[static_cast<std::size_t>(Builtin::auth_logout)] = auth::logout;
    t.builtin[static_cast<std::size_t>(Builtin::op_search)] = help::op_search;
    t.builtin[static_cast<std::size_t>(Builtin::api)] = api::call;
    t.builtin[static_cast<std::size_t>(Builtin::approvals_list)] = approvals::list;
    t.builtin[static_cast<std::size_t>(Builtin::approvals_get)] = approvals::get;
    t.builtin[static_cast<std::size_t>(Builtin::activity_list)] = approvals::activity;
    return t;
  }();
  return table;
}

Failure not_available(std::string_view command) {
  return Failure("PROTOCOL_ERROR", fmt::format("`quenlor {}` is not available in this build.", command));
}

}  // namespace quenlor::cli
