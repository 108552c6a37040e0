// The directory listings the POSIX services keep for the whole run, so that
// names can be matched without regard to case without listing a directory
// again for every file looked up in it. Each services object has its own:
// empty when the object is made, in fixed storage mapped once, at the first
// listing kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/platform/file_services.h"
#include "shared/platform/posix/directory_reader.h"

namespace lark {

enum class NameLookup : std::uint8_t {
  AsWritten,   // an entry of exactly this name exists
  Matched,     // the name was replaced by the entry that matches it ignoring case
  Missing,     // no entry matches, not even ignoring case
  Unlistable,  // the directory could not be read; see the errno given back
};

// The names and the listings of one cache; directory_cache.cpp lays it out.
struct ListingStore;

// What the listings in memory gave for the directory part of a path.
struct DirectorySpelling {
  bool changed = false;      // some directory of it is spelt otherwise on disk
  bool unconfirmed = false;  // its last directories have no listing in memory
  int listing = -1;          // the listing in memory of the directory itself, -1: none
};

class DirectoryCache {
 public:
  constexpr DirectoryCache() = default;
  DirectoryCache(const DirectoryCache&) = delete;
  DirectoryCache& operator=(const DirectoryCache&) = delete;
  ~DirectoryCache();

  // Looks `name` (length bytes, no "/") up in directory `dir`. An entry of
  // exactly this name wins; otherwise the first entry in byte order that
  // equals it ignoring ASCII case, whose spelling (same length) is copied
  // over `name`. `dir` is a POSIX path ("." for the current directory). A
  // directory without a listing in memory is read into one, unless it is
  // large and no spelling of the name is in it (case_spellings.h).
  NameLookup findName(std::string_view dir, char* name, std::size_t length, int* error);

  // The listing in memory read through exactly this `dir` string, as it
  // was read, or -1 when there is none: for findNameInListing.
  [[nodiscard]] int listingOf(std::string_view dir) const;

  // As findName, but from the listing in memory that listingOf or a
  // DirectorySpelling names, without asking the disk. Gives Unlistable for
  // no listing (-1). A caller that finds the disk differs (the file is
  // gone) calls forget.
  NameLookup findNameInListing(int listing, char* name, std::size_t length);

  // The spelling findNameInListing gave, directory by directory, for the
  // directory path `asked`, kept by keepSpelling; false when none is kept.
  // A walk opens thousands of files in a few directories: their paths are
  // then matched once per directory, not once per file. What is kept goes
  // with any listing that is added, found out of date or dropped.
  // keepSpelling also finds the listing of the directory itself, for
  // findNameInListing.
  bool recallSpelling(std::string_view asked, char* resolved, DirectorySpelling* found) const;
  void keepSpelling(std::string_view asked, std::string_view resolved, DirectorySpelling* found);

  // True when no listing is in memory: then findNameInListing finds nothing.
  [[nodiscard]] bool holdsNoListing() const;

  // Drops every listing. Called whenever we add, remove or rename a file,
  // or change the working directory, though a listing whose directory has
  // changed since is never used anyway.
  void forget();

  // Every entry of the directory, as readDirectory gives them, read through
  // this cache's own block.
  template <typename Visit>
  int readEntries(const char* dir, Visit visit) {
    return readDirectory(dir, block_, visit);
  }

  // As readEntries, but from a listing in memory when one is sure to hold
  // every entry the directory has now: its directory has not changed since,
  // and its last change came long enough before the listing was read that
  // any change after it shows in the modification time. A visitor that
  // seeks a few names in a large directory has them looked up instead,
  // each under every spelling of its letters: a lookup costs what reading
  // about three entries costs, so a directory of 10,000 is read in 3.3 ms
  // and 100 names of four letters looked up in 1.4.
  int listEntries(const char* dir, NameVisitor& visitor);

  // How many times a directory has been read from the disk for a lookup.
  [[nodiscard]] std::uint64_t listingsRead() const { return listingsRead_; }

 private:
  // Mapped at the first call; nullptr when no memory is to be had.
  ListingStore* store();
  // The sought names looked up one by one; false (nothing visited) when a
  // lookup failed otherwise than with "no such name", and the directory is
  // then read whole.
  static bool lookUpSought(const char* dir, const std::string_view* names, std::size_t count, NameVisitor& visitor);

  ListingStore* store_ = nullptr;
  bool unavailable_ = false;  // the mapping failed: every lookup scans its directory
  std::uint64_t listingsRead_ = 0;
  DirectoryBlock block_;
};

}  // namespace lark
