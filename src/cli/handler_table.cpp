// The handlers that the dispatcher reaches outside itself.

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

// Maps each built-in command to the handler the dispatcher calls; help, version and op run map to
// none, since the dispatcher runs those itself.
Handler builtin_handler(Builtin builtin) {
  // No default: a built-in command without a case here is a warning, and warnings are errors.
  switch (builtin) {
    case Builtin::help:
    case Builtin::version:
    case Builtin::op_run:
      return nullptr;
    case Builtin::auth_login:
      return auth::login;
    case Builtin::auth_status:
      return auth::status;
    case Builtin::auth_logout:
      return auth::logout;
    case Builtin::op_list:
      return help::op_list_handler;
    case Builtin::op_search:
      return help::op_search;
    case Builtin::op_describe:
      return help::op_describe_handler;
    case Builtin::api:
      return api::call;
    case Builtin::schema:
      return help::schema_handler;
    case Builtin::approvals_list:
      return approvals::list;
    case Builtin::approvals_get:
      return approvals::get;
    case Builtin::approvals_approve:
      return approvals::approve;
    case Builtin::approvals_decline:
      return approvals::decline;
    case Builtin::approvals_wait:
      return approvals::wait_handler;
    case Builtin::activity_list:
      return approvals::activity;
    case Builtin::completions:
      return help::completions_handler;
    case Builtin::mcp_install:
      return mcp_install::handler;
  }
  // Reached only for an integer cast to `Builtin` that matches none of the cases above.
  return nullptr;  // not a Builtin value
}

const CommandHandlers& handlers() {
  // All five members are set, so every entry is non-null for the dispatcher.
  static constexpr CommandHandlers own{
      .help = help::help_handler,
      .unknown_command = help::unknown_command_words,
      .find_operation = help::find_operation,
      .run_operation = run::op_run,
      .builtin = builtin_handler,
  };
  return own;
}

}  // namespace quenlor::cli
