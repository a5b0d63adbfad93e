#pragma once
// Writes to a stream that a reader may leave full: a pipe that nobody reads, a terminal whose
// output is held. The stream's modes are left alone (its open file is shared with the shell and
// with other programs, so it is never made non-blocking): a write that could wait first polls for
// room beside a stop signal, then writes no more than a stream with room takes without waiting.
// Files and devices that take every write at once are written in one go.

#include <expected>
#include <string_view>

#include "platform/files.h"
#include "platform/interrupt.h"

namespace quenlor::platform {

enum class StreamWrite { written, stopped };

// Writes all of `bytes` to `fd`, unless `stop` is raised first: nothing more is written then, and
// the result is `stopped`.
std::expected<StreamWrite, IoError> write_unless_stopped(int fd, std::string_view bytes, StopSignal stop);

// Writes as much of `bytes` as `fd` takes without waiting and drops the rest; errors are ignored.
// For the last words of a run that the interrupt ended, whose reader may have gone. The stream's
// own mode is left alone: the write goes through a non-blocking description of its own.
void write_without_waiting(int fd, std::string_view bytes);

}  // namespace quenlor::platform
