// The directory listings the POSIX services keep for the whole run, so that
// names can be matched without regard to case without listing a directory
// again for every file looked up in it. Each services object has its own:
// empty when the object is made, in fixed storage mapped once, at the first
// listing kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/platform/linux/directory_reader.h"

namespace lark {

enum class NameLookup : std::uint8_t {
  AsWritten,   // an entry of exactly this name exists
  Matched,     // the name was replaced by the entry that matches it ignoring case
  Missing,     // no entry matches, not even ignoring case
  Unlistable,  // the directory could not be read; see the errno given back
};

// The names and the listings of one cache; directory_cache.cpp lays it out.
struct ListingStore;

class DirectoryCache {
 public:
  constexpr DirectoryCache() = default;
  DirectoryCache(const DirectoryCache&) = delete;
  DirectoryCache& operator=(const DirectoryCache&) = delete;
  ~DirectoryCache();

  // Looks `name` (length bytes, no "/") up in directory `dir`. An entry of
  // exactly this name wins; otherwise the first entry in byte order that
  // equals it ignoring ASCII case, whose spelling (same length) is copied
  // over `name`. `dir` is a POSIX path ("." for the current directory).
  NameLookup findName(std::string_view dir, char* name, std::size_t length, int* error);

  // As findName, but from the listings in memory alone, without asking the
  // disk: the listing read through exactly this `dir` string is searched as
  // it was read. Gives Unlistable when there is no such listing. A caller
  // that finds the disk differs (the file is gone) calls forget.
  NameLookup findNameInListings(std::string_view dir, char* name, std::size_t length);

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

  // How many times a directory has been read from the disk for a lookup.
  [[nodiscard]] std::uint64_t listingsRead() const { return listingsRead_; }

 private:
  // Mapped at the first call; nullptr when no memory is to be had.
  ListingStore* store();

  ListingStore* store_ = nullptr;
  bool unavailable_ = false;  // the mapping failed: every lookup scans its directory
  std::uint64_t listingsRead_ = 0;
  DirectoryBlock block_;
};

}  // namespace lark
