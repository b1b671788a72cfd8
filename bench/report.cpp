// dravik-bench: the end-to-end benchmark of the sensor against the protocol
// floor. Starts dravik-plcsim on loopback once per block count, runs the
// sensor (trace off and on), the floor program on the patched Snap7 and the
// floor program on the stock Snap7 side by side, then the failure paths,
// and writes a Markdown report and a data file for the plot.
//
// Usage: dravik-bench --sensor P --stock-sensor P --floor P --stock-floor P
//          --plcsim P --markdown FILE --data FILE
//          [--counts 1,50,400,2000] [--runs 31] [--min-seconds 5]
//          [--slow-runs 3] [--revision TEXT]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "stats.h"

namespace fs = std::filesystem;

namespace bench {
namespace {

constexpr int kCeilingSeconds = 120;

struct Options {
  std::string sensor, stockSensor, floor, stockFloor, plcsim;
  std::string markdown, data, revision;
  std::vector<int> counts = {1, 50, 400, 2000};
  int runs = 31;
  int slowRuns = 3;
  double minSeconds = 5;
};

// The measured runs of one program at one point.
struct Series {
  std::vector<double> wallMs, cpuMs, rssKib;

  void add(const Measurement& m) {
    wallMs.push_back(m.wallMs);
    cpuMs.push_back(m.cpuMs);
    rssKib.push_back(static_cast<double>(m.maxRssKib));
  }
};

// A program under test: how to start it and how to tell that its run did
// the whole job (a run that failed must never become a figure).
struct Program {
  std::string name;
  std::vector<std::string> argv;
  std::string directory;
  std::function<std::string(const Measurement&)> check;  // "" when good
};

enum { kSensor, kSensorTraced, kFloor, kStockFloor, kProgramCount };
const std::array<const char*, kProgramCount> kProgramNames = {
    "sensor", "sensor, trace on", "floor, patched Snap7", "floor, stock Snap7"};

struct Point {
  int blocks = 0;
  std::array<Series, kProgramCount> series;
};

struct FailurePath {
  std::string name;
  std::string library;
  Series series;
};

int countOf(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + what.size())) {
    ++count;
  }
  return count;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// Writes `lines`, each ended with CR LF as profiles written on Windows are.
void writeLines(const fs::path& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& line : lines) out << line << "\r\n";
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// An installation directory of the Xml style with a profile for the PLC on
// `port` describing every tenth block (1, 11, 21, ...), and the diagnostic
// profile that stands for it.
void writeInstallation(const fs::path& directory, int port, int blocks) {
  fs::create_directories(directory);
  writeLines(directory / "Dravik.Style", {"Xml"});
  std::vector<std::string> profile = {"IP-Addr....: 127.0.0.1",
                                      "SPS-Rack...: 0",
                                      "SPS-Slot...: 2",
                                      "SPS-Type...: S7-300",
                                      "SPS-ConTyp.: PG",
                                      "SPS-Port...: " + std::to_string(port),
                                      "Description: Benchmark press"};
  for (int number = 1; number <= blocks; number += 10) {
    profile.push_back("* DB" + std::to_string(number) + ": Recipe store " +
                      std::to_string(number));
  }
  writeLines(directory / "Bench.prf", profile);
  profile.push_back("SPS-Profile: Bench.prf");
  writeLines(directory / "Profiler.Prf", profile);
}

std::function<std::string(const Measurement&)> sensorSurveyed(int blocks) {
  return [blocks](const Measurement& m) -> std::string {
    int channels = countOf(m.output, "<Result><Channel>");
    if (m.exitStatus != 0) return "exit status " + std::to_string(m.exitStatus);
    if (m.output.find("<Error>") != std::string::npos) return "an error";
    if (channels != blocks) return std::to_string(channels) + " channels";
    return "";
  };
}

std::function<std::string(const Measurement&)> sensorFailedWith(
    std::string text) {
  return [text](const Measurement& m) -> std::string {
    if (m.exitStatus != 0) return "exit status " + std::to_string(m.exitStatus);
    if (m.output.find(text) == std::string::npos) return "no '" + text + "'";
    return "";
  };
}

std::function<std::string(const Measurement&)> exitedWith(int status) {
  return [status](const Measurement& m) -> std::string {
    if (m.exitStatus == status) return "";
    return "exit status " + std::to_string(m.exitStatus);
  };
}

Measurement runChecked(const Program& program) {
  Measurement m = runMeasured(program.argv, program.directory, kCeilingSeconds);
  std::string problem = program.check(m);
  if (!problem.empty()) {
    throw std::runtime_error(program.name + " did not do its job (" + problem +
                             "); output:\n" + m.output);
  }
  return m;
}

double secondsSince(const timespec& start) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - start.tv_sec) +
         static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

// One warm-up run of each program (when asked), then rounds in which each
// program runs once, the order turning by one each round: at least `runs`
// rounds, and more while less than `minSeconds` have passed (at most
// kMaxRounds), so that cheap points get enough runs to tame the noise of a
// shared machine.
constexpr int kMaxRounds = 201;

std::vector<Series> runSideBySide(const std::vector<Program>& programs,
                                  int runs, double minSeconds, bool warmUp) {
  std::vector<Series> series(programs.size());
  if (warmUp) {
    for (const Program& program : programs) runChecked(program);
  }
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (int round = 0;
       round < runs || (round < kMaxRounds && secondsSince(start) < minSeconds);
       ++round) {
    for (size_t k = 0; k < programs.size(); ++k) {
      size_t which = (static_cast<size_t>(round) + k) % programs.size();
      series[which].add(runChecked(programs[which]));
    }
  }
  return series;
}

int portOf(const std::string& readyLine) {
  size_t colon = readyLine.rfind(':');
  int port =
      colon == std::string::npos ? 0 : std::atoi(readyLine.c_str() + colon + 1);
  if (port <= 0) throw std::runtime_error("simulator said: " + readyLine);
  return port;
}

Point measurePoint(const Options& options, const fs::path& work, int blocks) {
  fs::path blockFile = work / ("blocks-" + std::to_string(blocks) + ".txt");
  {
    std::ofstream out(blockFile);
    // Sizes vary so that the load sizes differ from block to block.
    for (int number = 1; number <= blocks; ++number) {
      out << number << " " << 20 + (number * 53) % 4000 << "\n";
    }
  }
  Server simulator({options.plcsim, "--port", "0", "--blocks",
                    blockFile.string(), "--time-limit", "3600"});
  int port = portOf(simulator.readyLine());
  fs::path installation = work / ("installation-" + std::to_string(blocks));
  writeInstallation(installation, port, blocks);

  std::vector<Program> programs(kProgramCount);
  programs[kSensor] = {kProgramNames[kSensor],
                       {options.sensor, "Bench.prf", "DB,"},
                       installation.string(),
                       sensorSurveyed(blocks)};
  programs[kSensorTraced] = {kProgramNames[kSensorTraced],
                             {options.sensor, "Profiler.Prf", "DB,"},
                             installation.string(),
                             sensorSurveyed(blocks)};
  programs[kFloor] = {kProgramNames[kFloor],
                      {options.floor, std::to_string(port)},
                      "",
                      exitedWith(0)};
  programs[kStockFloor] = {kProgramNames[kStockFloor],
                           {options.stockFloor, std::to_string(port)},
                           "",
                           exitedWith(0)};
  std::vector<Series> series =
      runSideBySide(programs, options.runs, options.minSeconds, true);

  std::string trace = readFile(installation / "Profiler.Trc");
  if (countOf(trace, "SPS Block-Info DB ") != blocks) {
    throw std::runtime_error("the trace does not show every block");
  }
  Point point;
  point.blocks = blocks;
  for (size_t k = 0; k < series.size(); ++k) point.series[k] = series[k];
  return point;
}

// A loopback TCP socket on a free port. Listening, it takes connections and
// holds them without ever answering; not listening, it only keeps the port
// taken, so that a connection to it is refused.
class Peer {
 public:
  explicit Peer(bool listening) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 ||
        bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        (listening && listen(fd_, 16) != 0)) {
      throw std::runtime_error("cannot open a loopback socket");
    }
    port_ = ntohs(address.sin_port);
    if (listening) thread_ = std::thread([this] { holdConnections(); });
  }
  ~Peer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int connection : held_) close(connection);
    close(fd_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  int port() const { return port_; }

 private:
  void holdConnections() {
    while (!stop_) {
      pollfd wait{fd_, POLLIN, 0};
      if (poll(&wait, 1, 100) <= 0) continue;
      int connection = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection >= 0) held_.push_back(connection);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<int> held_;
};

std::vector<FailurePath> measureFailurePaths(const Options& options,
                                             const fs::path& work) {
  std::vector<FailurePath> paths;

  // Start-up: the run ends at the missing profile, before any PLC call. The
  // floor program without arguments is the start of a process linked the
  // same way that does nothing.
  fs::path startup = work / "installation-startup";
  fs::create_directories(startup);
  writeLines(startup / "Dravik.Style", {"Xml"});
  std::vector<Program> starts = {{"start-up to Error 1006",
                                  {options.sensor, "Missing.prf", "DB,"},
                                  startup.string(),
                                  sensorFailedWith("Error 1006")},
                                 {"start of the floor program (no arguments)",
                                  {options.floor},
                                  "",
                                  exitedWith(2)}};
  std::vector<Series> series =
      runSideBySide(starts, options.runs, options.minSeconds, true);
  paths.push_back({starts[0].name, "-", series[0]});
  paths.push_back({starts[1].name, "-", series[1]});

  struct Case {
    std::string name;
    bool listening;
  };
  for (const Case& c : {Case{"nothing listens on the port", false},
                        Case{"a peer accepts and never answers", true}}) {
    Peer peer(c.listening);
    fs::path installation =
        work / ("installation-" + std::to_string(paths.size()));
    writeInstallation(installation, peer.port(), 0);
    std::vector<Program> programs;
    for (const std::string& sensor : {options.sensor, options.stockSensor}) {
      programs.push_back({c.name,
                          {sensor, "Bench.prf", "DB,"},
                          installation.string(),
                          sensorFailedWith("<Error>1</Error>")});
    }
    series = runSideBySide(programs, options.slowRuns, 0, false);
    paths.push_back({c.name, "patched", series[0]});
    paths.push_back({c.name, "stock", series[1]});
  }
  return paths;
}

// ---- Report ----

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

int decimalsFor(double value) {
  if (value >= 100) return 0;
  if (value >= 10) return 1;
  return 2;
}

std::string withSpread(const std::vector<double>& values, double scale = 1) {
  Summary s = summarize(values);
  return fixed(s.median * scale, decimalsFor(s.median * scale)) + " (" +
         fixed(s.min * scale, decimalsFor(s.min * scale)) + "–" +
         fixed(s.max * scale, decimalsFor(s.max * scale)) + ")";
}

double median(const std::vector<double>& values) {
  return summarize(values).median;
}

std::string firstLineOf(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) {
      size_t colon = line.find(':');
      if (colon != std::string::npos) {
        size_t start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? "" : line.substr(start);
      }
    }
  }
  return "";
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " / " + five + " / " + fifteen;
}

std::string utcNow() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
  return text;
}

std::string mark(bool met) { return met ? "met" : "**missed**"; }

// Marginal CPU time per block between two block counts, in microseconds.
double cpuPerBlockUs(const Point& from, const Point& to, int program) {
  double cpu =
      median(to.series[program].cpuMs) - median(from.series[program].cpuMs);
  return cpu * 1e3 / (to.blocks - from.blocks);
}

void writeReport(const Options& options, const std::vector<Point>& points,
                 const std::vector<FailurePath>& failures,
                 const std::string& loadBefore, const std::string& loadAfter,
                 double totalSeconds) {
  std::ofstream md(options.markdown);
  utsname system{};
  uname(&system);
  md << "# Benchmark results\n\n";
  md << "Written by `make bench` (bench/driver.cpp); do not edit by hand.\n\n";
  md << "- When: " << utcNow() << ", revision " << options.revision << "\n";
  md << "- Machine: " << firstLineOf("/proc/cpuinfo", "model name") << ", "
     << sysconf(_SC_NPROCESSORS_ONLN) << " logical CPUs, " << system.sysname
     << " " << system.release << "\n";
  md << "- Load average (1/5/15 min) before: " << loadBefore
     << "; after: " << loadAfter << "\n";
  md << "- Each point: one warm-up run of every program, then rounds in "
        "which each program runs once (the order turning every round): at "
        "least "
     << options.runs << ", and more until " << fixed(options.minSeconds, 0)
     << " s have passed (at most " << kMaxRounds
     << "); the Runs column gives the count. Figures are median (min–max). "
        "Ratios are medians of the "
        "per-round ratios of runs made side by side; \"fastest runs\" divides "
        "the two minimums, the runs least disturbed by other work on the "
        "machine.\n";
  md << "- The PLC is dravik-plcsim (Snap7's server) on 127.0.0.1, with "
        "data blocks 1…N; the sensor runs `dravik Bench.prf DB,` in an "
        "installation of the `Xml` style whose profile describes every tenth "
        "block; trace on runs `dravik Profiler.Prf DB,`, which also writes "
        "Profiler.Trc. The sensor's standard output is a pipe read by the "
        "driver, as a monitor reads it.\n";
  md << "- Whole benchmark: " << fixed(totalSeconds, 0) << " s.\n\n";

  md << "## Run time, CPU time and memory\n\n";
  md << "![Run time against block count](results.png)\n\n";
  md << "| Blocks | Program | Runs | Wall time ms | CPU time (user+sys) ms | "
        "Peak RSS KiB |\n|---:|---|---:|---:|---:|---:|\n";
  for (const Point& point : points) {
    for (int k = 0; k < kProgramCount; ++k) {
      const Series& s = point.series[k];
      md << "| " << point.blocks << " | " << kProgramNames[k] << " | "
         << s.wallMs.size() << " | " << withSpread(s.wallMs) << " | "
         << withSpread(s.cpuMs) << " | " << withSpread(s.rssKib) << " |\n";
    }
  }

  md << "\n## Ratios, pair by pair\n\n";
  md << "| Blocks | sensor / floor | sensor / floor, fastest runs | sensor "
        "(trace on) / floor | sensor / stock floor | floor / stock floor | "
        "sensor CPU / floor CPU | sensor RSS − floor RSS KiB |\n"
        "|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  for (const Point& point : points) {
    const auto& s = point.series;
    md << "| " << point.blocks << " | "
       << fixed(pairedRatio(s[kSensor].wallMs, s[kFloor].wallMs), 3) << " | "
       << fixed(summarize(s[kSensor].wallMs).min /
                    summarize(s[kFloor].wallMs).min,
                3)
       << " | "
       << fixed(pairedRatio(s[kSensorTraced].wallMs, s[kFloor].wallMs), 3)
       << " | "
       << fixed(pairedRatio(s[kSensor].wallMs, s[kStockFloor].wallMs), 3)
       << " | "
       << fixed(pairedRatio(s[kFloor].wallMs, s[kStockFloor].wallMs), 3)
       << " | " << fixed(pairedRatio(s[kSensor].cpuMs, s[kFloor].cpuMs), 3)
       << " | "
       << fixed(pairedDifference(s[kSensor].rssKib, s[kFloor].rssKib), 0)
       << " |\n";
  }

  md << "\n## CPU time per block\n\nMarginal user+system time per added "
        "block between two block counts, in µs (difference of the medians "
        "divided by the difference of the counts).\n\n";
  md << "| Program |";
  for (size_t i = 1; i < points.size(); ++i) {
    md << " " << points[i - 1].blocks << "→" << points[i].blocks << " |";
  }
  md << "\n|---|";
  for (size_t i = 1; i < points.size(); ++i) md << "---:|";
  md << "\n";
  for (int k = 0; k < kProgramCount; ++k) {
    md << "| " << kProgramNames[k] << " |";
    for (size_t i = 1; i < points.size(); ++i) {
      md << " " << fixed(cpuPerBlockUs(points[i - 1], points[i], k), 1) << " |";
    }
    md << "\n";
  }

  md << "\n## Failure paths and start-up\n\nThe sensor on the patched and "
        "on the stock Snap7. Start-up: rounds as for the points above, after "
        "a warm-up; the others: "
     << options.slowRuns << " runs each, side by side.\n\n";
  md << "| Case | Snap7 | Runs | Wall time ms | CPU time ms | Peak RSS KiB "
        "|\n|---|---|---:|---:|---:|---:|\n";
  for (const FailurePath& path : failures) {
    md << "| " << path.name << " | " << path.library << " | "
       << path.series.wallMs.size() << " | " << withSpread(path.series.wallMs)
       << " | " << withSpread(path.series.cpuMs) << " | "
       << withSpread(path.series.rssKib) << " |\n";
  }

  // Targets.
  md << "\n## Targets\n\n| Target | Measured | |\n|---|---|---|\n";
  {
    double worst = 0;
    int worstBlocks = 0;
    for (const Point& point : points) {
      double ratio = pairedRatio(point.series[kSensor].wallMs,
                                 point.series[kFloor].wallMs);
      if (ratio > worst) {
        worst = ratio;
        worstBlocks = point.blocks;
      }
    }
    md << "| sensor / patched floor ≤ 1.10 at every count | highest "
       << fixed(worst, 3) << " (" << worstBlocks << " blocks) | "
       << mark(worst <= 1.10) << " |\n";
  }
  for (const Point& point : points) {
    if (point.blocks != 400) continue;
    double ratio = pairedRatio(point.series[kSensor].wallMs,
                               point.series[kStockFloor].wallMs);
    md << "| sensor / stock floor at 400 blocks ≤ 0.2 | " << fixed(ratio, 3)
       << " | " << mark(ratio <= 0.2) << " |\n";
  }
  {
    // Flat: the slope over the largest span is no steeper than the one
    // before it, with room for the noise of a shared machine.
    const Point* p50 = nullptr;
    const Point* p400 = nullptr;
    const Point* p2000 = nullptr;
    for (const Point& point : points) {
      if (point.blocks == 50) p50 = &point;
      if (point.blocks == 400) p400 = &point;
      if (point.blocks == 2000) p2000 = &point;
    }
    if (p50 && p400 && p2000) {
      double early = cpuPerBlockUs(*p50, *p400, kSensor);
      double late = cpuPerBlockUs(*p400, *p2000, kSensor);
      double perBlock50 = median(p50->series[kSensor].cpuMs) * 1e3 / 50;
      double perBlock2000 = median(p2000->series[kSensor].cpuMs) * 1e3 / 2000;
      md << "| sensor CPU per block flat from 50 to 2000 | " << fixed(early, 1)
         << " µs (50→400), " << fixed(late, 1)
         << " µs (400→2000); whole run per block " << fixed(perBlock50, 1)
         << " µs at 50, " << fixed(perBlock2000, 1) << " µs at 2000 | "
         << mark(late <= early * 1.25 + 1.0) << " |\n";
    }
  }
  {
    double worst = -1e9;
    for (const Point& point : points) {
      worst = std::max(worst, pairedDifference(point.series[kSensor].rssKib,
                                               point.series[kFloor].rssKib));
    }
    md << "| sensor peak RSS ≤ floor + 1024 KiB | highest difference "
       << fixed(worst, 0) << " KiB | " << mark(worst <= 1024) << " |\n";
  }
  if (!failures.empty()) {
    double startup = median(failures[0].series.wallMs);
    md << "| start-up to Error 1006 < 5 ms median | " << fixed(startup, 2)
       << " ms | " << mark(startup < 5) << " |\n";
  }
}

void writeData(const Options& options, const std::vector<Point>& points) {
  std::ofstream out(options.data);
  out << "# blocks";
  for (const char* name : kProgramNames) {
    out << " | " << name << ": median min max (wall ms)";
  }
  out << "\n";
  for (const Point& point : points) {
    out << point.blocks;
    for (const Series& series : point.series) {
      Summary s = summarize(series.wallMs);
      out << " " << s.median << " " << s.min << " " << s.max;
    }
    out << "\n";
  }
}

bool parseOptions(int argc, char** argv, Options& options) {
  std::map<std::string, std::string*> texts = {
      {"--sensor", &options.sensor}, {"--stock-sensor", &options.stockSensor},
      {"--floor", &options.floor},   {"--stock-floor", &options.stockFloor},
      {"--plcsim", &options.plcsim}, {"--markdown", &options.markdown},
      {"--data", &options.data},     {"--revision", &options.revision}};
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc) return false;
    std::string name = argv[i];
    std::string value = argv[i + 1];
    if (auto text = texts.find(name); text != texts.end()) {
      *text->second = value;
    } else if (name == "--runs") {
      options.runs = std::atoi(value.c_str());
    } else if (name == "--min-seconds") {
      options.minSeconds = std::atof(value.c_str());
    } else if (name == "--slow-runs") {
      options.slowRuns = std::atoi(value.c_str());
    } else if (name == "--counts") {
      options.counts.clear();
      std::stringstream list(value);
      std::string count;
      while (std::getline(list, count, ',')) {
        options.counts.push_back(std::atoi(count.c_str()));
      }
    } else {
      return false;
    }
  }
  for (const auto& [name, text] : texts) {
    if (text->empty() && name != "--revision") return false;
  }
  return options.runs > 0 && options.slowRuns > 0 && !options.counts.empty();
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  bench::Options options;
  if (!bench::parseOptions(argc, argv, options)) {
    std::cerr << "usage: dravik-bench --sensor P --stock-sensor P --floor P "
                 "--stock-floor P --plcsim P --markdown FILE --data FILE "
                 "[--counts 1,50,400,2000] [--runs 31] [--min-seconds 5] "
                 "[--slow-runs 3] "
                 "[--revision TEXT]\n";
    return 2;
  }
  std::string pattern =
      (fs::temp_directory_path() / "dravik-bench.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::cerr << "dravik-bench: cannot make a work folder\n";
    return 1;
  }
  fs::path work = pattern;
  int status = 0;
  try {
    std::string loadBefore = bench::loadAverage();
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    std::vector<bench::Point> points;
    for (int blocks : options.counts) {
      std::cerr << "dravik-bench: " << blocks << " blocks\n";
      points.push_back(bench::measurePoint(options, work, blocks));
    }
    std::cerr << "dravik-bench: start-up and failure paths\n";
    std::vector<bench::FailurePath> failures =
        bench::measureFailurePaths(options, work);
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &end);
    double seconds = static_cast<double>(end.tv_sec - start.tv_sec) +
                     static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
    bench::writeReport(options, points, failures, loadBefore,
                       bench::loadAverage(), seconds);
    bench::writeData(options, points);
  } catch (const std::exception& error) {
    std::cerr << "dravik-bench: " << error.what() << "\n";
    status = 1;
  }
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return status;
}
