// The walk over the message files and the header loop of one message.
#include "update/message_walk.h"

#include "shared/text/checked_steps.h"
#include "shared/text/io_error.h"
#include "update/message_sequence.h"

namespace lark {

namespace {

constexpr int kHeaderLineLength = kLineLength;  // the characters of a header line that count

// substring(line, 1, 2) equal to "R:", without building the substring.
bool isRoutingLine(std::string_view line) { return line.substr(0, 2) == "R:"; }

// The characters of a header line that count, as readString reads them
// into an 81-character string, as a view that holds until the message file
// is read again. The rest of the line stays unread: a line that is not a
// routing line ends the scan, however long it goes on.
std::string_view readHeaderLine(TextFile& file, char (&spare)[kHeaderLineLength]) {
  std::string_view line = readLineStart(file, spare, kHeaderLineLength);
  if (checkIo(*file.run)) return {};  // no line: the stop stays with the run
  return line;
}

// A message whose head runs into the read limit: what lies past it is not
// read, and the report says so.
Stop noteReadLimit(Run& run, const UpdateState& state) {
  if (!state.messageFile.readLimitMet) return {};
  return writeConsoleLine(
      run, concatStrings("*** Only the first ", numberText(static_cast<std::int32_t>(kMessageReadLimit)), " bytes of ",
                         state.currentMessage, " are read"));
}

// With SKIPGAPS=OK the look-ahead decides where the walk goes on, so a
// mail subdirectory that cannot be listed is the error stop with its code,
// before any file is written; without it, the look-ahead only names the
// gap, and names nothing then.
Stop stopAtUnlistedDirectory(Run& run, const UpdateState& state, const MessageListing& listing) {
  LARK_TRY(writeConsoleLine(run, concatStrings("*** Cannot look past ", state.currentMessage, ": ",
                                               listing.failedDirectory, " cannot be listed")));
  setIoError(run, listing.failure);
  return checkIo(run);
}

// At a missing message: true when the walk goes on at a later one, after
// its "*** Skipped from" line (SKIPGAPS=OK). Otherwise the later message,
// if there is one, is kept for the report. `walked` counts the numbers the
// walk has moved on since its start; a skip that would reach that start
// again would scan the same messages round and round.
bool goPastGap(Run& run, UpdateState& state, MessageListing& listing, std::int32_t& walked) {
  LineString later;
  std::int32_t distance = 0;
  switch (findLaterMessage(run, listing, state.settings.mailDir, state.currentMessage, later, distance)) {
    case LaterMessage::None:
      return false;
    case LaterMessage::Unknown:
      if (state.settings.skipGaps && stopAtUnlistedDirectory(run, state, listing)) return false;
      return false;
    case LaterMessage::Found:
      break;
  }
  if (!state.settings.skipGaps || walked + distance >= kMessageNumbers) {
    state.laterMessage = later;
    return false;
  }
  if (writeConsoleLine(run, concatStrings("*** Skipped from ", state.currentMessage, " to ", later))) return false;
  walked += distance;
  state.currentMessage = later;
  state.messageFound = messageExists(state.messageFile, state.currentMessage);
  return true;
}

// A routing line's call and route, split before the test for the end of
// the file, which may read the file again over the line.
struct RoutingAddress {
  BoundedString<kCallLength> call;
  BoundedString<kRouteLength> route;  // empty when the line gives no route
};

Stop handleRoutingAddress(Run& run, UpdateState& state, const RoutingAddress& address) {
  // A line whose call is empty ("@.R", "@ QQ1AAA") names no BBS: passed
  // over like one without a route, it marks nothing seen. Added, its entry
  // would read back with the route as its call, one more at every rescan.
  if (address.call.empty()) return {};
  // The entry of the call is marked seen before its route is looked at:
  // a line without a route still says that the BBS is alive.
  const std::int16_t slot = findEntry(state.table, address.call);
  return applyAddress(run, state.table, state.counts, slot, address.call, address.route);
}

}  // namespace

Stop scanMessageHeader(Run& run, UpdateState& state) {
  char spare[kHeaderLineLength];
  std::string_view line = readHeaderLine(state.messageFile, spare);
  // The "R:" test comes first; a routing line is handled only when more text
  // follows it, so the last line of a file never counts (nor the last line
  // within the read limit, past which the file reads as ended).
  while (isRoutingLine(line)) {
    RoutingAddress address;
    parseRoutingLine(line, address.call, address.route);
    skipLineEnd(state.messageFile);  // a failed read stops at the next check
    if (atEndChecked(state.messageFile)) break;
    LARK_TRY(handleRoutingAddress(run, state, address));
    line = readHeaderLine(state.messageFile, spare);
  }
  LARK_TRY(noteReadLimit(run, state));
  return closeChecked(state.messageFile);
}

TempString gapLine(const UpdateState& state) {
  return concatStrings("*** Gap: ", state.currentMessage, " is missing but ", state.laterMessage, " exists");
}

Stop walkMessages(Run& run, UpdateState& state, MessageListing& listing, MessageVisit visit) {
  std::int32_t walked = 0;
  clearMessageListing(listing);  // read afresh at this walk's first gap
  state.laterMessage.clear();
  state.messageFound = messageExists(state.messageFile, state.currentMessage);
  for (;;) {
    while (state.messageFound) {
      LARK_TRY(visit(run, state));
      LineString next;
      nextMessageName(state.currentMessage, state.settings.mailDir, next);
      state.currentMessage = next;
      ++walked;
      // One round of the numbering at most: back at its start, the walk
      // has read every message there is.
      state.messageFound = walked < kMessageNumbers && messageExists(state.messageFile, state.currentMessage);
    }
    if (walked >= kMessageNumbers || !goPastGap(run, state, listing, walked)) return runStop(run);
  }
}

}  // namespace lark
