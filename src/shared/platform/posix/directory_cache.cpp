// The listing cache behind case-insensitive lookup: one arena of names,
// sorted per directory by their case-folded spelling and then byte order,
// so that a binary search finds the first match in byte order.
#include "shared/platform/posix/directory_cache.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "shared/platform/posix/posix_path.h"

namespace lark {

namespace {

constexpr std::size_t kArenaBytes = std::size_t{8} << 20;  // about 330,000 names of 12 characters
constexpr std::size_t kMaxNames = std::size_t{1} << 19;
constexpr int kMaxListings = 64;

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
  // The directory path the listing was read through, for findNameInListings.
  char path[kListedPathLength] = {};
  std::uint8_t pathLength = 0;
  bool pathKnown = false;
  bool current = false;     // false once the directory has changed
  std::uint32_t first = 0;  // its names: names[first] to names[first + count - 1]
  std::uint32_t count = 0;
  std::uint32_t lastFound = 0;  // where the last search ended
};

}  // namespace

// Mapped anonymous memory, zero when mapped: it costs memory only where it
// is written. Its arena and name table are never initialized otherwise.
struct ListingStore {
  char arena[kArenaBytes];
  std::uint32_t arenaUsed;
  std::uint32_t names[kMaxNames];  // arena offsets of names, each stored after its length byte
  std::uint32_t namesUsed;
  Listing listings[kMaxListings];
  int listingsUsed;

  void clear() {
    arenaUsed = 0;
    namesUsed = 0;
    listingsUsed = 0;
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

// A stored name is its length byte, its spelling, then its spelling with
// A-Z folded to a-z: the searches compare the folded copies whole, with
// memcmp, instead of folding character by character.
std::string_view storedName(const ListingStore& store, std::uint32_t offset) {
  return {store.arena + offset + 1, static_cast<unsigned char>(store.arena[offset])};
}

std::string_view storedFolded(const ListingStore& store, std::uint32_t offset) {
  auto length = static_cast<unsigned char>(store.arena[offset]);
  return {store.arena + offset + 1 + length, length};
}

void foldInto(std::string_view name, char* out) {
  for (std::size_t i = 0; i < name.size(); ++i) out[i] = static_cast<char>(folded(name[i]));
}

bool storeName(ListingStore& store, std::string_view name) {
  if (name.size() > 255 || store.namesUsed == kMaxNames || store.arenaUsed + 1 + 2 * name.size() > kArenaBytes) {
    return false;
  }
  store.names[store.namesUsed++] = store.arenaUsed;
  char* at = store.arena + store.arenaUsed;
  at[0] = static_cast<char>(name.size());
  std::memcpy(at + 1, name.data(), name.size());
  foldInto(name, at + 1 + name.size());
  store.arenaUsed += static_cast<std::uint32_t>(1 + 2 * name.size());
  return true;
}

Listing* cachedListing(ListingStore& store, const DirectoryKey& key) {
  for (int i = 0; i < store.listingsUsed; ++i) {
    Listing& listing = store.listings[i];
    if (!listing.current || !listing.key.sameDirectory(key)) continue;
    if (listing.key.sameTime(key)) return &listing;
    listing.current = false;  // its space comes back when the arena is next emptied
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
    *error = cache.readEntries(dir.c_str(), [&](std::string_view name) { return fits = storeName(store, name); });
    if (*error == 0 && fits) {
      Listing& listing = store.listings[store.listingsUsed++];
      listing = {};
      listing.key = key;
      listing.current = true;
      listing.first = namesMark;
      listing.count = store.namesUsed - namesMark;
      if (dir.length <= kListedPathLength) {
        std::memcpy(listing.path, dir.chars, dir.length);
        listing.pathLength = static_cast<std::uint8_t>(dir.length);
        listing.pathKnown = true;
      }
      std::sort(store.names + namesMark, store.names + store.namesUsed, [&](std::uint32_t a, std::uint32_t b) {
        int order = storedFolded(store, a).compare(storedFolded(store, b));
        return order != 0 ? order < 0 : storedName(store, a) < storedName(store, b);
      });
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
  return at < listing.count && storedFolded(store, names[at]) == foldedWanted &&
         (at == 0 || storedFolded(store, names[at - 1]).compare(foldedWanted) < 0);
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
    return storedFolded(store, a).compare(w) < 0;
  });
  if (it == end || storedFolded(store, *it) != foldedWanted) return nullptr;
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
  for (const std::uint32_t* it = first; it != end && (it == first || storedFolded(store, *it) == foldedWanted); ++it) {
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

bool existsAsWritten(const PosixPath& dir, std::string_view name) {
  PosixPath full;
  struct stat info {};
  return full.assign(dir.view()) && full.append("/") && full.append(name) && ::lstat(full.c_str(), &info) == 0;
}

}  // namespace

DirectoryCache::~DirectoryCache() {
  if (store_ != nullptr) ::munmap(store_, sizeof(ListingStore));
}

ListingStore* DirectoryCache::store() {
  if (store_ != nullptr || unavailable_) return store_;
  // MAP_NORESERVE: the pages are taken as names are written, not all at once.
  void* mapped =
      ::mmap(nullptr, sizeof(ListingStore), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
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
  if (names != nullptr) {
    if (Listing* listing = addListing(*this, *names, dirPath, key, &listingsRead_, error)) {
      return searchListing(*names, *listing, name, length);
    }
    if (*error != 0) return NameLookup::Unlistable;
  }
  return scanDirectory(*this, dirPath, name, length, &listingsRead_, error);
}

NameLookup DirectoryCache::findNameInListings(std::string_view dir, char* name, std::size_t length) {
  if (store_ == nullptr) return NameLookup::Unlistable;
  for (int i = 0; i < store_->listingsUsed; ++i) {
    Listing& listing = store_->listings[i];
    if (listing.current && listing.pathKnown && std::string_view(listing.path, listing.pathLength) == dir) {
      return searchListing(*store_, listing, name, length);
    }
  }
  return NameLookup::Unlistable;
}

void DirectoryCache::forget() {
  if (store_ != nullptr) store_->clear();
}

}  // namespace lark
