#pragma once
// Every benchmark program measures our code and its baseline in one run and ends with one line per figure:
//   RESULT <program>/<case>: ours <value> <unit>, baseline <value> <unit>, ratio <ours/baseline>
// A program registers its pairs with ResultPair; the shared main runs the benchmarks and prints the lines.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace spbench {

enum class TFigure {
    TimeMs,  // real time per iteration, milliseconds
    TimeUs,  // real time per iteration, microseconds
    TimeNs,  // real time per iteration, nanoseconds
    Counter, // a named user counter (rate counters give per-second values)
};

// Pairs the benchmark named `ours` with the one named `baseline` (full names as Google Benchmark prints
// them, e.g. "BM_Nearest/1000000") under `caseName`.
void ResultPair(const std::string &caseName, const std::string &ours, const std::string &baseline,
                TFigure figure = TFigure::TimeMs, const std::string &counter = {},
                const std::string &unit = {});

// As ResultPair with the baseline the sum of several benchmarks' times (what a whole costs against its
// parts run alone); time figures only.
void ResultSum(const std::string &caseName, const std::string &ours, const std::vector<std::string> &parts,
               TFigure figure = TFigure::TimeMs);

// A figure the program computes itself (a count, a mean over a run), printed after the pairs in the same
// form; the last value given for a case is printed.
void ComputedResult(const std::string &caseName, double ours, double baseline, const std::string &unit);

// printf's "%.<digits>g" with "." whatever the locale: the programs that open a Qt application run in the
// user's locale, and the RESULT lines are read by scripts.
std::string NumberText(double v, int digits = 6);

// Name of the program for RESULT lines; defaults to the executable's file name.
void SetProgramName(const std::string &name);

// A folder of its own for a scene's files, made under this run's temporary folder: it goes with that
// folder when the run ends, so a scene kept alive to the end needs no removal of its own.
std::filesystem::path ScratchFolder(const std::string &name);

} // namespace spbench
