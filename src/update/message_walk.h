// The walk over the message files: from the current message on, every file
// in number order until one is not found (or, with SKIPGAPS=OK, until none
// follows within the look-ahead), each read only as far as its routing
// lines go.
#pragma once

#include "update/message_gaps.h"
#include "update/update_state.h"

namespace lark {

struct Run;

// Scans the routing lines of every message from state.currentMessage on;
// afterwards currentMessage names the first message that was not found.
// Past a missing message the walk looks ahead for a later one: with
// SKIPGAPS=OK it goes on there, otherwise that message is kept in
// state.laterMessage for the report. The listing is where the look-ahead
// keeps the message files it found; the walk reads it afresh.
Stop walkMessages(Run& run, UpdateState& state, MessageListing& listing);

// Handles the routing lines at the head of the open messageFile, then
// closes it.
Stop scanMessageHeader(Run& run, UpdateState& state);

}  // namespace lark
