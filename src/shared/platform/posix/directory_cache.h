// Directory listings kept for the whole run in fixed storage, so that names
// can be matched without regard to case without listing a directory again
// for every file looked up in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lark {

enum class NameLookup : std::uint8_t {
  AsWritten,   // an entry of exactly this name exists
  Matched,     // the name was replaced by the entry that matches it ignoring case
  Missing,     // no entry matches, not even ignoring case
  Unlistable,  // the directory could not be read; see the errno given back
};

// Looks `name` (length bytes, no "/") up in directory `dir`. An entry of
// exactly this name wins; otherwise the first entry in byte order that
// equals it ignoring ASCII case, whose spelling (same length) is copied
// over `name`. `dir` is a POSIX path ("." for the current directory).
NameLookup findName(std::string_view dir, char* name, std::size_t length, int* error);

// As findName, but from the listings in memory alone, without asking the
// disk: the listing read through exactly this `dir` string is searched as it
// was read. Gives Unlistable when there is no such listing. A caller that
// finds the disk differs (the file is gone) calls forgetListings.
NameLookup findNameInListings(std::string_view dir, char* name, std::size_t length);

// Drops every listing. Called whenever we add, remove or rename a file,
// though a listing whose directory has changed since is never used anyway.
void forgetListings();

// How many times a directory has been read from the disk in this process.
std::uint64_t directoryListings();

}  // namespace lark
