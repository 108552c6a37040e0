// The listing cache behind case-insensitive lookup: one arena of names,
// sorted per directory by their case-folded spelling and then byte order,
// so that a binary search finds the first match in byte order.
#include "shared/platform/posix/directory_cache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

#include "shared/platform/posix/case_spellings.h"
#include "shared/platform/posix/posix_path.h"

namespace lark {

namespace {

constexpr std::size_t kArenaBytes = std::size_t{8} << 20;  // some 640,000 names of 12 characters
constexpr std::size_t kMaxNames = std::size_t{1} << 19;
constexpr int kMaxListings = 64;

// The names a visitor may seek at once.
constexpr std::size_t kMaxSoughtNames = 128;

// True when looking every spelling of the names up costs less than
// reading a directory of that size, and every name can be looked up so.
bool soughtNamesCostLess(const std::string_view* names, std::size_t count, off_t directoryBytes) {
  std::int64_t lookUps = 0;
  CaseSpellings spellings;
  for (std::size_t i = 0; i < count; ++i) {
    if (!spellings.spell(names[i])) return false;
    lookUps += spellings.count();
  }
  return lookUpsCostLess(lookUps, directoryBytes);
}

// A directory is read whole to find one name only when reading it costs
// less than looking up the spellings of this many names like it: a name
// found in another case brings a walk to its neighbours, which the listing
// then answers from memory, and a message missing from a mail folder
// brings the look-ahead's hundred names of that folder after it, which a
// listing of a folder this small answers too. A larger directory is first
// asked for the spellings of the name itself, and read only when one of
// them is there: a missing message costs sixteen lookups, not a reading of
// its whole folder.
constexpr std::int64_t kNamesWorthAReading = 100;

// The pages of the mapping are taken as names are written, not all at once,
// where the system has a flag for it; elsewhere untouched pages of an
// anonymous mapping cost no memory either, only their reservation.
#if defined(MAP_NORESERVE)
constexpr int kLazyPages = MAP_NORESERVE;
#else
constexpr int kLazyPages = 0;
#endif

// A directory is known by its device and inode, so that another spelling
// of its path, or another current directory, finds the right listing; its
// modification time tells whether the listing still holds.
struct DirectoryKey {
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec modified = {};

  [[nodiscard]] bool sameDirectory(const DirectoryKey& other) const {
    return device == other.device && inode == other.inode;
  }
  [[nodiscard]] bool sameTime(const DirectoryKey& other) const {
    return modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

constexpr std::size_t kListedPathLength = 255;  // longer directory paths are not remembered

struct Listing {
  DirectoryKey key;
  // The directory path the listing was read through, for listingOf.
  char path[kListedPathLength] = {};
  std::uint8_t pathLength = 0;
  bool pathKnown = false;
  bool current = false;     // false once the directory has changed
  std::uint32_t first = 0;  // its names: names[first] to names[first + count - 1]
  std::uint32_t count = 0;
  std::uint32_t lastFound = 0;    // where the last search ended
  struct timespec readFrom = {};  // the clock when the reading began
};

// How long after a directory's last change its listing must have been read
// to be complete for as long as the modification time stays the same: the
// coarsest time stamps a directory may have (FAT's two seconds), so that a
// change after the reading cannot carry the same time stamp as the last
// change before it.
constexpr long kQuietSeconds = 2;

bool changedLongBefore(const struct timespec& modified, const struct timespec& read) {
  return read.tv_sec - modified.tv_sec > kQuietSeconds ||
         (read.tv_sec - modified.tv_sec == kQuietSeconds && read.tv_nsec >= modified.tv_nsec);
}

// Kept spellings, each in the place its path's hash gives: a walk's ten
// mail subdirectories and a few more, found with one comparison.
constexpr std::uint32_t kKeptSpellings = 32;

struct KeptSpelling {
  char asked[kListedPathLength];
  char resolved[kListedPathLength];
  std::uint8_t length;  // 0: the place is free
  DirectorySpelling found;
};

std::uint32_t spellingPlace(std::string_view asked) {
  std::uint32_t hash = 2166136261U;  // FNV-1a
  for (char c : asked) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619U;
  return hash % kKeptSpellings;
}

// A name's arena offset beside the order key of its folded spelling: the
// sort compares mostly the keys held here, not the names in the arena.
struct NameToSort {
  std::uint64_t key;
  std::uint32_t offset;
};

}  // namespace

// Mapped anonymous memory, zero when mapped: it costs memory only where it
// is written. Its arena and name table are never initialized otherwise.
struct ListingStore {
  char arena[kArenaBytes];
  std::uint32_t arenaUsed;
  std::uint32_t names[kMaxNames];  // arena offsets of names, each stored after its length byte
  NameToSort sorting[kMaxNames];   // a listing's names with their keys while it is sorted
  std::uint32_t namesUsed;
  Listing listings[kMaxListings];
  int listingsUsed;
  KeptSpelling spellings[kKeptSpellings];
  bool spellingsKept;  // false: every place is free

  void clear() {
    arenaUsed = 0;
    namesUsed = 0;
    listingsUsed = 0;
    forgetSpellings();
  }
  void forgetSpellings() {
    if (!spellingsKept) return;
    for (KeptSpelling& kept : spellings) kept.length = 0;
    spellingsKept = false;
  }
};

namespace {

unsigned char folded(char c) {
  auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

int compareFolded(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (folded(a[i]) != folded(b[i])) return folded(a[i]) < folded(b[i]) ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A stored name is its length byte and its spelling, nothing more: a lower
// case tree keeps the names of all its mail folders, and a folded copy
// beside each would cost a walk of 20,000 messages a quarter of a
// megabyte. The searches fold as they compare.
std::string_view storedName(const ListingStore& store, std::uint32_t offset) {
  return {store.arena + offset + 1, static_cast<unsigned char>(store.arena[offset])};
}

void foldInto(std::string_view name, char* out) {
  for (std::size_t i = 0; i < name.size(); ++i) out[i] = static_cast<char>(folded(name[i]));
}

// Whether the stored name equals, folded, a spelling already folded.
bool foldsTo(const ListingStore& store, std::uint32_t offset, std::string_view foldedWanted) {
  const std::string_view name = storedName(store, offset);
  return name.size() == foldedWanted.size() && compareFolded(name, foldedWanted) == 0;
}

// The first eight bytes of a folded spelling as one number whose order is
// the spelling's byte order, bytes past its end read as zero (no name holds
// a NUL). Two spellings whose keys differ are ordered by their keys alone,
// so sorting a listing mostly compares numbers, not strings.
std::uint64_t orderKey(const ListingStore& store, std::uint32_t offset) {
  const std::string_view spelling = storedName(store, offset);
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < sizeof word; ++i) {
    word = (word << 8) | (i < spelling.size() ? folded(spelling[i]) : 0U);
  }
  return word;
}

// Folded spelling first, then byte order: equal folded spellings sit
// together, the first in byte order at their head.
bool sortsBefore(const ListingStore& store, const NameToSort& a, const NameToSort& b) {
  if (a.key != b.key) return a.key < b.key;
  const int order = compareFolded(storedName(store, a.offset), storedName(store, b.offset));
  return order != 0 ? order < 0 : storedName(store, a.offset) < storedName(store, b.offset);
}

void sortListing(ListingStore& store, std::uint32_t first, std::uint32_t count) {
  NameToSort* sorting = store.sorting;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t offset = store.names[first + i];
    sorting[i] = {orderKey(store, offset), offset};
  }
  std::sort(sorting, sorting + count,
            [&](const NameToSort& a, const NameToSort& b) { return sortsBefore(store, a, b); });
  for (std::uint32_t i = 0; i < count; ++i) store.names[first + i] = sorting[i].offset;
}

bool storeName(ListingStore& store, std::string_view name) {
  if (name.size() > 255 || store.namesUsed == kMaxNames || store.arenaUsed + 1 + name.size() > kArenaBytes) {
    return false;
  }
  store.names[store.namesUsed++] = store.arenaUsed;
  char* at = store.arena + store.arenaUsed;
  at[0] = static_cast<char>(name.size());
  std::memcpy(at + 1, name.data(), name.size());
  store.arenaUsed += static_cast<std::uint32_t>(1 + name.size());
  return true;
}

Listing* cachedListing(ListingStore& store, const DirectoryKey& key) {
  for (int i = 0; i < store.listingsUsed; ++i) {
    Listing& listing = store.listings[i];
    if (!listing.current || !listing.key.sameDirectory(key)) continue;
    if (listing.key.sameTime(key)) return &listing;
    listing.current = false;  // its space comes back when the arena is next emptied
    store.forgetSpellings();
  }
  return nullptr;
}

// Reads the directory into the arena. nullptr with *error 0 when it does
// not fit even into an empty store.
Listing* addListing(DirectoryCache& cache, ListingStore& store, const PosixPath& dir, const DirectoryKey& key,
                    std::uint64_t* reads, int* error) {
  *error = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (store.listingsUsed == kMaxListings) store.clear();
    bool wasEmpty = store.namesUsed == 0;
    std::uint32_t namesMark = store.namesUsed;
    std::uint32_t arenaMark = store.arenaUsed;
    bool fits = true;
    ++*reads;
    struct timespec readFrom {};
    ::clock_gettime(CLOCK_REALTIME, &readFrom);
    *error = cache.readEntries(dir.c_str(), [&](std::string_view name) { return fits = storeName(store, name); });
    if (*error == 0 && fits) {
      store.forgetSpellings();  // a path may now be matched further than before
      Listing& listing = store.listings[store.listingsUsed++];
      listing = {};
      listing.key = key;
      listing.current = true;
      listing.first = namesMark;
      listing.count = store.namesUsed - namesMark;
      listing.readFrom = readFrom;
      if (dir.length <= kListedPathLength) {
        std::memcpy(listing.path, dir.chars, dir.length);
        listing.pathLength = static_cast<std::uint8_t>(dir.length);
        listing.pathKnown = true;
      }
      sortListing(store, namesMark, listing.count);
      return &listing;
    }
    store.arenaUsed = arenaMark;
    store.namesUsed = namesMark;
    if (*error != 0 || wasEmpty) return nullptr;
    store.clear();  // make room and read it once more
  }
  return nullptr;
}

// Whether names[at] of the listing is the first whose folded spelling is
// foldedWanted.
bool isFirstOfSpelling(const ListingStore& store, const Listing& listing, std::uint32_t at,
                       std::string_view foldedWanted) {
  const std::uint32_t* names = store.names + listing.first;
  return at < listing.count && foldsTo(store, names[at], foldedWanted) &&
         (at == 0 || compareFolded(storedName(store, names[at - 1]), foldedWanted) < 0);
}

// The first of the listing's names whose folded spelling is foldedWanted,
// nullptr when none is. Before the binary search come the name after the
// one found last (a walk asks for the files of a directory in their sorted
// order) and that name itself (the directories of a path are asked for
// again and again).
const std::uint32_t* firstOfSpelling(const ListingStore& store, Listing& listing, std::string_view foldedWanted) {
  const std::uint32_t* begin = store.names + listing.first;
  const std::uint32_t* end = begin + listing.count;
  if (isFirstOfSpelling(store, listing, listing.lastFound + 1, foldedWanted)) return begin + ++listing.lastFound;
  if (isFirstOfSpelling(store, listing, listing.lastFound, foldedWanted)) return begin + listing.lastFound;
  const std::uint32_t* it = std::lower_bound(begin, end, foldedWanted, [&](std::uint32_t a, std::string_view w) {
    return compareFolded(storedName(store, a), w) < 0;
  });
  if (it == end || !foldsTo(store, *it, foldedWanted)) return nullptr;
  listing.lastFound = static_cast<std::uint32_t>(it - begin);
  return it;
}

NameLookup searchListing(const ListingStore& store, Listing& listing, char* name, std::size_t length) {
  std::string_view wanted(name, length);
  if (length > 255) return NameLookup::Missing;  // no stored name is longer
  char foldedChars[255];
  foldInto(wanted, foldedChars);
  const std::string_view foldedWanted(foldedChars, length);
  const std::uint32_t* first = firstOfSpelling(store, listing, foldedWanted);
  if (first == nullptr) return NameLookup::Missing;
  const std::uint32_t* end = store.names + listing.first + listing.count;
  for (const std::uint32_t* it = first; it != end && (it == first || foldsTo(store, *it, foldedWanted)); ++it) {
    if (storedName(store, *it) == wanted) return NameLookup::AsWritten;
  }
  std::memcpy(name, storedName(store, *first).data(), length);
  return NameLookup::Matched;
}

// For a directory too large to keep: one pass over it per lookup.
NameLookup scanDirectory(DirectoryCache& cache, const PosixPath& dir, char* name, std::size_t length,
                         std::uint64_t* reads, int* error) {
  std::string_view wanted(name, length);
  char best[256];
  bool exact = false;
  bool found = false;
  ++*reads;
  *error = cache.readEntries(dir.c_str(), [&](std::string_view entry) {
    if (entry == wanted) return !(exact = true);
    if (compareFolded(entry, wanted) == 0 && (!found || entry < std::string_view(best, length))) {
      std::memcpy(best, entry.data(), length);
      found = true;
    }
    return true;
  });
  if (*error != 0) return NameLookup::Unlistable;
  if (exact) return NameLookup::AsWritten;
  if (!found) return NameLookup::Missing;
  std::memcpy(name, best, length);
  return NameLookup::Matched;
}

// The current listing that was read through exactly this directory path,
// -1 when there is none.
int listingReadThrough(const ListingStore& store, std::string_view dir) {
  for (int i = 0; i < store.listingsUsed; ++i) {
    const Listing& listing = store.listings[i];
    if (listing.current && listing.pathKnown && std::string_view(listing.path, listing.pathLength) == dir) return i;
  }
  return -1;
}

bool existsAsWritten(const PosixPath& dir, std::string_view name) {
  PosixPath full;
  struct stat info {};
  return full.assign(dir.view()) && full.append("/") && full.append(name) && ::lstat(full.c_str(), &info) == 0;
}

// True when the directory is too large to be read for one name and none
// of the name's spellings is in it: what a reading would have found.
bool noSpellingIn(const PosixPath& dir, off_t directoryBytes, std::string_view name) {
  CaseSpellings spellings;
  if (!spellings.spell(name) || !lookUpsCostLess(kNamesWorthAReading * spellings.count(), directoryBytes)) {
    return false;
  }
  const int fd = openDirectory(dir.c_str());
  if (fd < 0) return false;
  bool found[1U << kMaxSpeltLetters] = {};
  const SpellingsFound seen = lookUpSpellings(fd, spellings, found, true);
  closeDirectory(fd);
  return seen == SpellingsFound::None;
}

}  // namespace

DirectoryCache::~DirectoryCache() {
  if (store_ != nullptr) ::munmap(store_, sizeof(ListingStore));
}

ListingStore* DirectoryCache::store() {
  if (store_ != nullptr || unavailable_) return store_;
  void* mapped =
      ::mmap(nullptr, sizeof(ListingStore), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | kLazyPages, -1, 0);
  if (mapped == MAP_FAILED) {
    unavailable_ = true;
    return nullptr;
  }
  // Default-initialized: only the listings get their initial values; the
  // arena and the name table stay the zero pages they were mapped as.
  store_ = new (mapped) ListingStore;
  store_->clear();
  return store_;
}

NameLookup DirectoryCache::findName(std::string_view dir, char* name, std::size_t length, int* error) {
  *error = 0;
  PosixPath dirPath;
  struct stat info {};
  if (!dirPath.assign(dir)) {
    *error = ENAMETOOLONG;
    return NameLookup::Unlistable;
  }
  if (::stat(dirPath.c_str(), &info) != 0) {
    *error = errno;
    return NameLookup::Unlistable;
  }
  if (!S_ISDIR(info.st_mode)) {
    *error = ENOTDIR;
    return NameLookup::Unlistable;
  }
  DirectoryKey key{info.st_dev, info.st_ino, info.st_mtim};
  std::string_view wanted(name, length);
  ListingStore* names = store();
  if (names != nullptr) {
    if (Listing* listing = cachedListing(*names, key)) {
      NameLookup found = searchListing(*names, *listing, name, length);
      // A miss may only mean the file came in the same clock tick as the listing.
      if (found != NameLookup::Missing || !existsAsWritten(dirPath, wanted)) return found;
      return NameLookup::AsWritten;
    }
  }
  if (existsAsWritten(dirPath, wanted)) return NameLookup::AsWritten;
  if (noSpellingIn(dirPath, info.st_size, wanted)) return NameLookup::Missing;
  if (names != nullptr) {
    if (Listing* listing = addListing(*this, *names, dirPath, key, &listingsRead_, error)) {
      return searchListing(*names, *listing, name, length);
    }
    if (*error != 0) return NameLookup::Unlistable;
  }
  return scanDirectory(*this, dirPath, name, length, &listingsRead_, error);
}

int DirectoryCache::listingOf(std::string_view dir) const {
  return store_ == nullptr ? -1 : listingReadThrough(*store_, dir);
}

bool DirectoryCache::holdsNoListing() const { return store_ == nullptr || store_->listingsUsed == 0; }

NameLookup DirectoryCache::findNameInListing(int listing, char* name, std::size_t length) {
  if (store_ == nullptr || listing < 0 || listing >= store_->listingsUsed) return NameLookup::Unlistable;
  return searchListing(*store_, store_->listings[listing], name, length);
}

bool DirectoryCache::lookUpSought(const char* dir, const std::string_view* names, std::size_t count,
                                  NameVisitor& visitor) {
  const int fd = openDirectory(dir);
  if (fd < 0) return false;
  // Every lookup is made before the first visit, so that a failing one
  // leaves the visitor as it was for the reading that follows.
  bool answered = true;
  bool found[kMaxSoughtNames][1U << kMaxSpeltLetters] = {};
  CaseSpellings spellings;
  for (std::size_t i = 0; i < count && answered; ++i) {
    answered = spellings.spell(names[i]) && lookUpSpellings(fd, spellings, found[i], false) != SpellingsFound::Unknown;
  }
  closeDirectory(fd);
  if (!answered) return false;
  visitor.lookingUpOnly();
  for (std::size_t i = 0; i < count; ++i) {
    spellings.spell(names[i]);
    for (unsigned mask = 0; mask < spellings.count(); ++mask) {
      if (found[i][mask]) visitor.visit(std::string_view(spellings.spelling(mask), names[i].size()));
    }
  }
  return true;
}

int DirectoryCache::listEntries(const char* dir, NameVisitor& visitor) {
  struct stat info {};
  const bool isDirectory = ::stat(dir, &info) == 0 && S_ISDIR(info.st_mode);
  if (store_ != nullptr && isDirectory) {
    const Listing* listing = cachedListing(*store_, DirectoryKey{info.st_dev, info.st_ino, info.st_mtim});
    if (listing != nullptr && changedLongBefore(listing->key.modified, listing->readFrom)) {
      for (std::uint32_t i = 0; i < listing->count; ++i) {
        visitor.visit(storedName(*store_, store_->names[listing->first + i]));
      }
      return 0;
    }
  }
  std::string_view sought[kMaxSoughtNames];
  const std::size_t count = visitor.soughtNames(sought, kMaxSoughtNames);
  if (isDirectory && count > 0 && soughtNamesCostLess(sought, count, info.st_size) &&
      lookUpSought(dir, sought, count, visitor)) {
    return 0;
  }
  return readEntries(dir, [&](std::string_view name) {
    visitor.visit(name);
    return true;
  });
}

bool DirectoryCache::recallSpelling(std::string_view asked, char* resolved, DirectorySpelling* found) const {
  if (store_ == nullptr || !store_->spellingsKept || asked.empty()) return false;
  const KeptSpelling& kept = store_->spellings[spellingPlace(asked)];
  if (std::string_view(kept.asked, kept.length) != asked) return false;
  std::memcpy(resolved, kept.resolved, kept.length);
  *found = kept.found;
  return true;
}

void DirectoryCache::keepSpelling(std::string_view asked, std::string_view resolved, DirectorySpelling* found) {
  if (store_ == nullptr || asked.empty() || asked.size() > kListedPathLength || resolved.size() != asked.size()) {
    return;
  }
  found->listing = listingReadThrough(*store_, resolved);
  KeptSpelling& kept = store_->spellings[spellingPlace(asked)];  // a path there before gives way
  std::memcpy(kept.asked, asked.data(), asked.size());
  std::memcpy(kept.resolved, resolved.data(), resolved.size());
  kept.length = static_cast<std::uint8_t>(asked.size());
  kept.found = *found;
  store_->spellingsKept = true;
}

void DirectoryCache::forget() {
  if (store_ != nullptr) store_->clear();
}

}  // namespace lark
