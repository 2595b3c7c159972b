#pragma once
// What the benchmarks measure of themselves and print about the machine: seconds, CPU seconds,
// the process's resident and peak memory, the load and the date.

#include <sys/resource.h>

#include <chrono>
#include <string>

namespace kovra::bench {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d);
double CpuSeconds(const rusage& usage);
// This process's CPU seconds (all threads).
double ProcessCpuSeconds();
// A field of /proc/self/status in KiB (VmRSS, VmHWM); 0 when missing.
long StatusKiB(const std::string& field);
// Starts the peak (VmHWM) again at the present size, so that each case's figure is its own.
bool ResetPeak();
double MiB(long kib);
// Cores, kernel, CPU model and load averages, for the report's head.
std::string MachineText();
// The local date and time with its zone.
std::string Now();

// A progress line on stderr, apart from the figures on stdout.
void Say(const std::string& text);
// The environment variable's whole number from low to high, fallback when it is unset or empty;
// otherwise "program: NAME must be a number from LOW to HIGH" and exit 1.
long EnvNumber(const char* program, const char* name, long low, long high, long fallback);

}  // namespace kovra::bench
