// Lays down a BBS directory for the walk benchmark: LARK-UPD.CNF, a database
// (ADDRESS.TXT, with a copy ADDRESS.ORG to restore it from) and N message
// files from number 100 on, each with routing lines and a body of text. The
// same arguments give the same bytes.
//
// Usage: mail_tree_generator <directory> <messages> [upper|lower] [mature|500]
//   mature  (the default) a BBS that has run for years: 900 BBSs in the
//           database, 900 more heard of for the first time, spread evenly
//           over the walk, so the table fills to 1800; 3 to 12 routing lines
//           a message, most of them naming BBSs already held; 40 held
//           entries with an old route and 20 BBSs that move during the walk
//   500     a young BBS: 500 BBSs in the database, 100 added and 25 changed
//           early in the walk, 3 to 6 routing lines a message
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

unsigned long long seed = 20261214;
unsigned next(unsigned bound) {
  seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
  return static_cast<unsigned>((seed >> 33) % bound);
}

struct Bbs {
  std::string call;
  std::string route;
};

const char* const kCountries[] = {"QQL.EU", "QZL.AS", "QXL.NA", "QVL.EU"};

std::string routingLine(int format, const Bbs& bbs, int number) {
  char text[128];
  int day = 10 + number % 18;
  int hhmm = number * 37 % 24 * 100 + number * 13 % 60;
  switch (format) {
    case 0:
      (void)std::snprintf(text, sizeof text, "R:2612%02d/%04dZ @:%s.%s #:%d [Town %d]", day, hhmm, bbs.call.c_str(),
                          bbs.route.c_str(), number, number % 97);
      break;
    case 1:
      (void)std::snprintf(text, sizeof text, "R:2612%02d/%04dZ %d@%s.%s [Town] Z:%d", day, hhmm, number,
                          bbs.call.c_str(), bbs.route.c_str(), 1000 + number % 9000);
      break;
    default:
      (void)std::snprintf(text, sizeof text, "R:2612%02d/%04dZ @:%s.%s #:%d $:%d_%s", day, hhmm, bbs.call.c_str(),
                          bbs.route.c_str(), number, number, bbs.call.c_str());
      break;
  }
  return text;
}

// A routing line in one of the three forms BBSs write, picked at random.
std::string anyRoutingLine(const Bbs& bbs, int number) {
  return routingLine(static_cast<int>(next(3)), bbs, number) + "\r\n";
}

std::string body(int number) {
  static const char* const words[] = {"the",     "net",   "meets",   "on",          "Tuesday", "repeater",
                                      "link",    "down",  "for",     "maintenance", "antenna", "QSL",
                                      "contest", "rules", "station", "mail",        "forward", "bulletin",
                                      "weather", "73",    "de",      "sysop",       "band",    "open"};
  std::string text = "\r\nFrom: SYSOP\r\nTo  : ALL@WW\r\nSubj: Bulletin " + std::to_string(number) + "\r\n\r\n";
  unsigned lines = 3 + next(40);
  for (unsigned l = 0; l < lines; ++l) {
    std::string line;
    while (line.size() < 60) line += std::string(words[next(24)]) + " ";
    text += line + "\r\n";
  }
  return text;
}

std::string entryLine(const Bbs& bbs, const std::string& route) {
  return "@ " + bbs.call + "  " + bbs.call + "." + route + "\r\n";
}

// What a workload gives: the database and the header of every message.
class Workload {
 public:
  virtual ~Workload() = default;
  virtual std::string database() = 0;
  virtual std::string routingLines(int number) = 0;  // number counts from 100
};

// A young BBS: a database of 500 out of a population of 600. The top line
// is our own, the next one of our four forwarding partners, then up to three
// of the 25 hubs, and last the origin, any BBS of the population. The
// database holds them in the order a BBS first hears of them: itself, its
// partners and the hubs first.
class YoungBbs final : public Workload {
 public:
  YoungBbs() {
    for (int i = 0; i < kPopulation; ++i) {
      if (i == 0) {
        bbs_.push_back({"QQ1HOM", "#CTR.QQL.EU"});
        continue;
      }
      std::string call = std::string(i % 3 == 0 ? "QZ" : "QQ") + static_cast<char>('0' + i % 10) +
                         static_cast<char>('A' + i / 100 % 26) + static_cast<char>('A' + i / 10 % 10) +
                         static_cast<char>('A' + (i * 7) % 26);
      std::string route = "#R" + std::to_string(i % 37) + ".S" + std::to_string(i % 9) + "." + kCountries[i % 4];
      bbs_.push_back({call, route});
    }
  }

  std::string database() override {
    std::string text = "Benchmark database of QQ1HOM\r\n#***START\r\n";
    for (int i = 0; i < kInDatabase; ++i) {
      text += entryLine(bbs_[i], i >= kInDatabase - kMoved ? "#OLD.S0.QQL.EU" : bbs_[i].route);
    }
    return text;
  }

  std::string routingLines(int number) override {
    std::string text = routingLine(0, bbs_[0], number) + "\r\n";
    text += anyRoutingLine(bbs_[1 + next(kPartners)], number);
    for (unsigned h = next(4); h > 0; --h) text += anyRoutingLine(bbs_[1 + kPartners + next(kHubs)], number);
    text += anyRoutingLine(bbs_[next(kPopulation)], number);
    return text;
  }

 private:
  static constexpr int kPopulation = 600;
  static constexpr int kInDatabase = 500;  // the rest are added by the first run
  static constexpr int kMoved = 25;        // held with an old route, updated by the run
  static constexpr int kPartners = 4;
  static constexpr int kHubs = 25;
  std::vector<Bbs> bbs_;
};

// A BBS that has run for years. Its database holds 900 BBSs in no useful
// order (entries added over the years, some edited by hand); 900 more BBSs
// are heard of for the first time during the walk, one every messages/900
// messages, so the table fills to 1800 of its 1850 slots. A message carries
// 3 to 12 routing lines: our own line, one of four forwarding partners, up
// to nine of 60 hubs, and the origin, any BBS heard of so far.
class MatureBbs final : public Workload {
 public:
  explicit MatureBbs(int messages) : messages_(messages) {
    std::set<std::string> taken;
    while (static_cast<int>(bbs_.size()) < kPopulation) {
      const int country = static_cast<int>(next(4));
      std::string call = {'Q', "QZXV"[country], static_cast<char>('0' + next(10))};
      const unsigned shape = next(10);  // suffixes of 1, 2 or 3 letters, most of 3
      const unsigned letters = shape == 0 ? 1 : shape < 4 ? 2 : 3;
      for (unsigned l = 0; l < letters; ++l) call += static_cast<char>('A' + next(26));
      if (!taken.insert(call).second) continue;
      const std::string route =
          "#R" + std::to_string(next(40)) + ".S" + std::to_string(next(9)) + "." + kCountries[country];
      bbs_.push_back({call, route});
    }
    // bbs_[0] is our own BBS, 1 to 4 the partners, 5 to 64 the hubs, all of
    // them held; up to kKnown the other held ones, then the newcomers.
    order_.resize(kKnown);
    for (int i = 0; i < kKnown; ++i) order_[i] = i;
    for (int i = kKnown - 1; i > 0; --i) std::swap(order_[i], order_[next(static_cast<unsigned>(i + 1))]);
    for (int i = 0; i < kStale; ++i) stale_.insert(kFirstOther + static_cast<int>(next(kKnown - kFirstOther)));
    for (int i = 0; i < kMovers; ++i) {
      const int who = kFirstOther + static_cast<int>(next(kKnown - kFirstOther));
      movers_.push_back({who, static_cast<int>(next(static_cast<unsigned>(messages_ > 0 ? messages_ : 1)))});
    }
  }

  std::string database() override {
    std::string text = "Address database of " + bbs_[0].call + "\r\n; kept by LARK-UPD\r\n#***START\r\n";
    for (int i : order_) text += entryLine(bbs_[i], stale_.contains(i) ? "#OLD.S0.QQL.EU" : bbs_[i].route);
    return text;
  }

  std::string routingLines(int number) override {
    const int t = number - 100;
    const int heard = newcomersHeard(t);
    const unsigned lines = 3 + next(10);
    std::string text = routingLine(0, bbs_[0], number) + "\r\n";
    text += line(1 + static_cast<int>(next(kPartners)), t, number);
    for (unsigned h = lines - 3; h > 0; --h) text += line(kFirstHub + static_cast<int>(next(kHubs)), t, number);
    // The origin: the BBS first heard of in this message, or any one heard
    // of so far.
    const int origin = heard > newcomersHeard(t - 1) ? kKnown + heard - 1
                                                     : static_cast<int>(next(static_cast<unsigned>(kKnown + heard)));
    text += line(origin, t, number);
    return text;
  }

 private:
  static constexpr int kKnown = 900;
  static constexpr int kPopulation = 1800;
  static constexpr int kPartners = 4;
  static constexpr int kFirstHub = 1 + kPartners;
  static constexpr int kHubs = 60;
  static constexpr int kFirstOther = kFirstHub + kHubs;
  static constexpr int kStale = 40;
  static constexpr int kMovers = 20;

  struct Move {
    int who;
    int at;  // messages from this index on carry the new route
  };

  [[nodiscard]] int newcomersHeard(int t) const {
    if (t < 0) return 0;
    const long long heard = (static_cast<long long>(t) + 1) * (kPopulation - kKnown) / messages_;
    return static_cast<int>(std::min<long long>(heard, kPopulation - kKnown));
  }

  std::string line(int who, int t, int number) {
    for (const Move& move : movers_) {
      if (move.who == who && t >= move.at) {
        return anyRoutingLine({bbs_[who].call, "#MOVED.S1." + std::string(kCountries[who % 4])}, number);
      }
    }
    return anyRoutingLine(bbs_[who], number);
  }

  int messages_;
  std::vector<Bbs> bbs_;
  std::vector<int> order_;  // the database's order of the held BBSs
  std::set<int> stale_;     // held with an old route
  std::vector<Move> movers_;
};

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) {
    (void)std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

bool argumentIs(int argc, char** argv, const char* word) {
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], word) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    (void)std::fprintf(stderr, "usage: %s <directory> <messages> [upper|lower] [mature|500]\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  const int messages = static_cast<int>(std::strtol(argv[2], nullptr, 10));
  const bool lower = argumentIs(argc, argv, "lower");
  auto name = [&](const std::string& s) { return lower ? lowered(s) : s; };
  // Only the chosen workload is made: each draws on the one random sequence.
  std::unique_ptr<Workload> workload;
  if (argumentIs(argc, argv, "500")) {
    workload = std::make_unique<YoungBbs>();
  } else {
    workload = std::make_unique<MatureBbs>(messages);
  }

  mkdir(root.c_str(), 0755);
  writeFile(root + "/LARK-UPD.CNF", "; benchmark setup\r\nLARKFILE=ADDRESS.TXT\r\nBBSMAILDIR=BBS\\\r\nAGEOK=OK\r\n");
  const std::string database = workload->database();
  writeFile(root + "/ADDRESS.TXT", database);
  writeFile(root + "/ADDRESS.ORG", database);

  const std::string mail = root + "/" + name("BBS");
  mkdir(mail.c_str(), 0755);
  for (int d = 0; d <= 9; ++d) mkdir((mail + "/" + name("MAIL" + std::to_string(d))).c_str(), 0755);
  char file[64];
  for (int n = 100; n < 100 + messages; ++n) {
    std::string text = workload->routingLines(n);
    text += body(n);
    if (n % 2 == 0) text += '\x1a';
    (void)std::snprintf(file, sizeof file, "MAIL%d/M_%06d.MES", n % 10, n);
    writeFile(mail + "/" + name(file), text);
  }
  return 0;
}
