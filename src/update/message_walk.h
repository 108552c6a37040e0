// The walk over the message files: from the current message on, every file
// in number order until one is not found, each read only as far as its
// routing lines go.
#pragma once

#include "update/update_state.h"

namespace lark {

// Scans the routing lines of every message from state.currentMessage on;
// afterwards currentMessage names the first message that was not found.
void walkMessages(UpdateState& state);

// Handles the routing lines at the head of the open messageFile, then
// closes it.
void scanMessageHeader(UpdateState& state);

}  // namespace lark
