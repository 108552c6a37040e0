// Fuzzes the splitting of header and entry lines of LARK-UPD: any line of up
// to 81 characters gives a call and a route within their capacities, taken
// from the line itself, and the next message path keeps its shape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/address_table.h"
#include "update/message_sequence.h"
#include "update/routing_line.h"

namespace {

using namespace lark;

void require(bool condition) {
  if (!condition) std::abort();
}

bool within(std::string_view part, std::string_view line) {
  return part.empty() || line.find(part) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const BoundedString<81> line(std::string_view(reinterpret_cast<const char*>(data), size));

  BoundedString<6> call;
  BoundedString<25> route;
  parseRoutingLine(line, call, route);
  require(within(call, line) && within(route, line));
  require(call.view().find_first_of(". ") == std::string_view::npos);
  require(route.view().find(' ') == std::string_view::npos);

  const TempString entryCall = entryCallOf(line);
  const TempString entryRoute = entryRouteOf(line);
  require(within(entryCall, line) && within(entryRoute, line));
  require(entryCall.view().find(' ') == std::string_view::npos);

  // The first 20 characters serve as the mail directory, the rest as the
  // path whose number is counted up.
  const std::string_view text = line;
  const std::string_view mailDir = text.substr(0, text.size() < 20 ? text.size() : 20);
  BoundedString<81> next;
  nextMessageName(text, mailDir, next);
  require(static_cast<std::size_t>(next.length()) == mailDir.size() + 18);
  require(next.view().substr(0, mailDir.size()) == mailDir);
  require(next.view().substr(mailDir.size(), 4) == "MAIL");
  require(next.view().substr(next.length() - 4) == ".MES");
  return 0;
}
