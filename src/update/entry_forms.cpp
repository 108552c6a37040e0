// Finding the entry lines not in entry form, read as the load reads them.
#include "update/entry_forms.h"

#include <cstdint>

#include "shared/formats/database_file.h"
#include "shared/run/setup_check.h"
#include "shared/text/io_error.h"
#include "shared/text/text_file.h"
#include "update/address_table.h"

namespace lark {

namespace {

constexpr std::int32_t kShownLines = 10;

// What makes the line other than an entry line as LARK-UPD writes it; empty
// when nothing does.
std::string_view formProblem(std::string_view line) {
  if (line.find_first_not_of(' ') == std::string_view::npos) return "blank";
  const bool noAt = findSubstring("@", line) == 0;
  const bool noDot = findSubstring(".", line) == 0;
  if (noAt && noDot) return "no \"@\", no \".\"";
  if (noAt) return "no \"@\"";
  return noDot ? "no \".\"" : "";
}

// The line the run writes for it: the call and the route as the load reads
// them, in the one form.
TempString standardForm(std::string_view line) {
  const BoundedString<kCallLength> call(entryCallOf(line));
  const BoundedString<kRouteLength> route(entryRouteOf(line));
  return concatStrings("@ ", call, "  ", call, ".", route);
}

}  // namespace

void showOddEntryLines(Run& run, std::string_view path) {
  TextFile database(run);
  nameFile(database, path);
  openForReading(database);
  if (takeIoError(run) != kIoOk) return;
  LineString line;
  std::int32_t number = 0;
  bool last = false;
  while (!last && !readHeaderLine(database, line, last)) ++number;
  // Without a marker line there are no entry lines.
  const bool marked = holdsStartMarker(line);
  std::int32_t odd = 0;
  while (marked && readEntryLine(database, line)) {
    ++number;
    const std::string_view problem = formProblem(line);
    if (problem.empty() || ++odd > kShownLines) continue;
    checkWarning(run, concatStrings(path, " line ", numberText(number), " is not in entry form (", problem,
                                    "): the run writes it as \"", standardForm(line), "\""));
  }
  if (odd > kShownLines) {
    checkWarning(run, concatStrings(path, ": ", counted(odd - kShownLines, "more entry line"), " not in entry form"));
  }
  // What would stop the run the check has said already.
  (void)takeErrorStop(run);
  closeFile(database);
  (void)takeIoError(run);
}

}  // namespace lark
