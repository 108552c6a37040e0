// Lays down a BBS directory for the walk benchmark: LARK-UPD.CNF, a database
// of 500 BBSs (ADDRESS.TXT, with a copy ADDRESS.ORG to restore it from) and
// N message files from number 100 on, each with 3 to 6 routing lines naming
// BBSs of a population of 600 and a body of text. The same arguments give the
// same bytes. Usage: mail_tree_generator <directory> <messages> [lower]
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kPopulation = 600;
constexpr int kInDatabase = 500;  // the rest are added by the first run
constexpr int kMoved = 25;        // held with an old route, updated by the run
constexpr int kPartners = 4;
constexpr int kHubs = 25;

unsigned long long seed = 20261214;
unsigned next(unsigned bound) {
  seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
  return static_cast<unsigned>((seed >> 33) % bound);
}

struct Bbs {
  std::string call;
  std::string route;
};

std::vector<Bbs> population() {
  static const char* const countries[] = {"QQL.EU", "QZL.AS", "QXL.NA", "QVL.EU"};
  std::vector<Bbs> all;
  for (int i = 0; i < kPopulation; ++i) {
    if (i == 0) {
      all.push_back({"QQ1HOM", "#CTR.QQL.EU"});
      continue;
    }
    std::string call = std::string(i % 3 == 0 ? "QZ" : "QQ") + static_cast<char>('0' + i % 10) +
                       static_cast<char>('A' + i / 100 % 26) + static_cast<char>('A' + i / 10 % 10) +
                       static_cast<char>('A' + (i * 7) % 26);
    std::string route = "#R" + std::to_string(i % 37) + ".S" + std::to_string(i % 9) + "." + countries[i % 4];
    all.push_back({call, route});
  }
  return all;
}

std::string routingLine(int format, const Bbs& bbs, int number) {
  char text[128];
  int day = 10 + number % 18;
  int hhmm = number * 37 % 24 * 100 + number * 13 % 60;
  switch (format) {
    case 0:
      std::snprintf(text, sizeof text, "R:2612%02d/%04dZ @:%s.%s #:%d [Town %d]", day, hhmm, bbs.call.c_str(),
                    bbs.route.c_str(), number, number % 97);
      break;
    case 1:
      std::snprintf(text, sizeof text, "R:2612%02d/%04dZ %d@%s.%s [Town] Z:%d", day, hhmm, number, bbs.call.c_str(),
                    bbs.route.c_str(), 1000 + number % 9000);
      break;
    default:
      std::snprintf(text, sizeof text, "R:2612%02d/%04dZ @:%s.%s #:%d $:%d_%s", day, hhmm, bbs.call.c_str(),
                    bbs.route.c_str(), number, number, bbs.call.c_str());
      break;
  }
  return text;
}

std::string body(int number) {
  static const char* const words[] = {"the", "net",  "meets",   "on",     "Tuesday", "repeater", "link",   "down",
                                      "for", "maintenance", "antenna", "QSL", "contest", "rules",  "station", "mail",
                                      "forward", "bulletin", "weather", "73",  "de",      "sysop",  "band",   "open"};
  std::string text = "\r\nFrom: SYSOP\r\nTo  : ALL@WW\r\nSubj: Bulletin " + std::to_string(number) + "\r\n\r\n";
  unsigned lines = 3 + next(40);
  for (unsigned l = 0; l < lines; ++l) {
    std::string line;
    while (line.size() < 60) line += std::string(words[next(24)]) + " ";
    text += line + "\r\n";
  }
  return text;
}

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <directory> <messages> [lower]\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  const int messages = std::atoi(argv[2]);
  const bool lower = argc > 3 && std::strcmp(argv[3], "lower") == 0;
  auto name = [&](const std::string& s) { return lower ? lowered(s) : s; };

  mkdir(root.c_str(), 0755);
  writeFile(root + "/LARK-UPD.CNF", "; benchmark setup\r\nLARKFILE=ADDRESS.TXT\r\nBBSMAILDIR=BBS\\\r\nAGEOK=OK\r\n");
  const std::vector<Bbs> bbs = population();
  std::string database = "Benchmark database of QQ1HOM\r\n#***START\r\n";
  for (int i = 0; i < kInDatabase; ++i) {
    std::string route = i >= kInDatabase - kMoved ? "#OLD.S0.QQL.EU" : bbs[i].route;
    database += "@ " + bbs[i].call + "  " + bbs[i].call + "." + route + "\r\n";
  }
  writeFile(root + "/ADDRESS.TXT", database);
  writeFile(root + "/ADDRESS.ORG", database);

  const std::string mail = root + "/" + name("BBS");
  mkdir(mail.c_str(), 0755);
  for (int d = 0; d <= 9; ++d) mkdir((mail + "/" + name("MAIL" + std::to_string(d))).c_str(), 0755);
  // Traffic as a BBS sees it: the top line is our own, the next one of our
  // four forwarding partners, then up to three of the 25 hubs, and last the
  // origin, any BBS of the population. The database holds them in the order
  // a BBS first hears of them: itself, its partners and the hubs first.
  char file[64];
  for (int n = 100; n < 100 + messages; ++n) {
    std::string text = routingLine(0, bbs[0], n) + "\r\n";
    text += routingLine(static_cast<int>(next(3)), bbs[1 + next(kPartners)], n) + "\r\n";
    for (unsigned h = next(4); h > 0; --h) {
      text += routingLine(static_cast<int>(next(3)), bbs[1 + kPartners + next(kHubs)], n) + "\r\n";
    }
    text += routingLine(static_cast<int>(next(3)), bbs[next(kPopulation)], n) + "\r\n";
    text += body(n);
    if (n % 2 == 0) text += '\x1a';
    std::snprintf(file, sizeof file, "MAIL%d/M_%06d.MES", n % 10, n);
    writeFile(mail + "/" + name(file), text);
  }
  return 0;
}
