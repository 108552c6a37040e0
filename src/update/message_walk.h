// The walk over the message files: from the current message on, every file
// in number order until one is not found (or, with SKIPGAPS=OK, until none
// follows within the look-ahead), each read only as far as its routing
// lines go.
#pragma once

#include "update/message_gaps.h"
#include "update/update_state.h"

namespace lark {

struct Run;

// Handles the routing lines at the head of the open messageFile, then
// closes it.
Stop scanMessageHeader(Run& run, UpdateState& state);

// What the walk does with each message it finds: the run scans its
// routing lines; a check only opens it, as the run does, and closes it.
using MessageVisit = Stop (*)(Run& run, UpdateState& state);

// Visits every message from state.currentMessage on;
// afterwards currentMessage names the first message that was not found.
// Past a missing message the walk looks ahead for a later one: with
// SKIPGAPS=OK it goes on there, otherwise that message is kept in
// state.laterMessage for the report. The listing is where the look-ahead
// keeps the message files it found; the walk reads it afresh.
Stop walkMessages(Run& run, UpdateState& state, MessageListing& listing, MessageVisit visit = scanMessageHeader);

// The line of the report when the walk stopped at a missing message but
// a later one exists: "*** Gap: ... is missing but ... exists".
// REQUIRES: state.laterMessage is not empty.
TempString gapLine(const UpdateState& state);

}  // namespace lark
