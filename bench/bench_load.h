#pragma once
// The machine's load beside a bench's figures: a ratio measured while other work ran is read with it.
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

inline std::string BenchLoad() {
  std::ifstream f("/proc/loadavg");
  double one = -1, five = -1, fifteen = -1;
  f >> one >> five >> fifteen;
  char buf[96];
  std::snprintf(buf, sizeof buf, "load %.2f %.2f %.2f on %u cores", one, five, fifteen,
                std::thread::hardware_concurrency());
  return buf;
}

// One line: the bench's name, then the load.
inline void PrintBenchLoad(const char *sBench) { std::printf("%s: %s\n", sBench, BenchLoad().c_str()); }
