#pragma once
// `mcp install --client <app> [--print]`: adds Quenlor's MCP endpoint to an AI app as the server
// "quenlor". Claude Code, Codex and VS Code get it through their own command-line tools, run
// without a shell and waited for; Cursor's `~/.cursor/mcp.json` is edited here and replaced
// whole. With --print nothing changes: the command or the new file is shown instead.

#include <expected>

#include "cli/handlers.h"
#include "cli/invocation.h"
#include "failures/failure.h"
#include "platform/runtime_task.h"

namespace quenlor::cli::mcp_install {

// The handler of the dispatcher's table. An app's tool is waited for on the runtime's loop, so
// the interrupt ends the command at once (the tool is left to run).
platform::Task<CommandResult> handler(Invocation& invocation);

}  // namespace quenlor::cli::mcp_install
