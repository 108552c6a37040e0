// The walk over the message files and the header loop of one message.
#include "update/message_walk.h"

#include "shared/checked_steps.h"
#include "update/message_sequence.h"

namespace lark {

namespace {

// substring(line, 1, 2) equal to "R:", without building the substring.
bool isRoutingLine(const BoundedString<81>& line) { return line.view().substr(0, 2) == "R:"; }

void handleRoutingLine(UpdateState& state) {
  parseRoutingLine(state.headerLine, state.parsedCall, state.parsedRoute);
  // A line whose call is empty ("@.R", "@ QQ1AAA") names no BBS: passed
  // over like one without a route, it marks nothing seen. Added, its entry
  // would read back with the route as its call, one more at every rescan.
  if (state.parsedCall.empty()) return;
  findEntry(state.table, state.parsedCall, state.entryFound, state.entryIndex);
  applyAddress(state.table, state.counts, state.entryIndex, state.parsedCall, state.parsedRoute, state.entryFound);
}

}  // namespace

void scanMessageHeader(UpdateState& state) {
  readLineChecked(state.messageFile, state.headerLine);
  // The "R:" test comes first; a routing line is handled only when more text
  // follows it, so the last line of a file never counts.
  while (isRoutingLine(state.headerLine) && !atEndChecked(state.messageFile)) {
    handleRoutingLine(state);
    readLineChecked(state.messageFile, state.headerLine);
  }
  closeChecked(state.messageFile);
}

void walkMessages(UpdateState& state) {
  state.messageFound = messageExists(state.messageFile, state.currentMessage);
  while (state.messageFound) {
    scanMessageHeader(state);
    BoundedString<81> next;
    nextMessageName(state.currentMessage, state.settings.mailDir, next);
    state.currentMessage = next;
    state.messageFound = messageExists(state.messageFile, state.currentMessage);
  }
}

}  // namespace lark
