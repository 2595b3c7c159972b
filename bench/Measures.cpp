/*
 * Small measuring and reporting helpers for the benchmarks, most of them reading Linux's /proc
 * files for this process or machine. StatusKiB and ResetPeak work as a pair: call ResetPeak before
 * a case, and StatusKiB("VmHWM") after it gives that case's own peak. Most failures are quiet: a
 * missing field reads as 0 and missing machine details as empty text. EnvNumber is the exception
 * and ends the program on a bad value.
 */
#include "Measures.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <thread>

namespace kovra::bench {

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double CpuSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ProcessCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return CpuSeconds(usage);
}

long StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // rfind at position 0 tests for a prefix. The colon stops "VmRSS" from matching a longer
        // field name, and strtol skips the blanks after it and stops at the " kB" unit.
        if (line.rfind(field + ":", 0) == 0) {
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
        }
    }
    return 0;
}

bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    // True only when the file opened and the write and flush went through; otherwise the peak
    // keeps its old value.
    return static_cast<bool>(clear);
}

double MiB(long kib) {
    return static_cast<double>(kib) / 1024.0;
}

std::string MachineText() {
    utsname name{};
    ::uname(&name);
    std::string cpu;
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);) {
        if (line.rfind("model name", 0) == 0) {
            // Takes the text after the colon and the one blank that follows it; cpu stays empty
            // when no such line exists.
            cpu = line.substr(line.find(':') + 2);
            break;
        }
    }
    std::ifstream loadavg("/proc/loadavg");
    std::string one, five, fifteen;
    loadavg >> one >> five >> fifteen;
    // hardware_concurrency counts logical processors and returns 0 when the count is unknown.
    return std::to_string(std::thread::hardware_concurrency()) + " cores, Linux " + name.release +
           ", " + cpu + ", load " + one + " " + five + " " + fifteen;
}

std::string Now() {
    const std::time_t now = std::time(nullptr);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", std::localtime(&now));
    return text;
}

void Say(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

long EnvNumber(const char* program, const char* name, long low, long high, long fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // end must reach the terminator, so "12abc" is refused; both bounds are inclusive, so with low
    // 1 and high 8 the value "8" passes and "9" fails.
    if (*end != '\0' || value < low || value > high) {
        std::fprintf(stderr, "%s: %s must be a number from %ld to %ld\n", program, name, low, high);
        std::exit(1);
    }
    return value;
}

}  // namespace kovra::bench
