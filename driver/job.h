// The files of one name on the command line, and the options its expansion
// runs with: shared by the run that writes NAME.ASM and by the tools that
// expand NAME.A again to map back to it.
#ifndef VORKA_DRIVER_JOB_H_
#define VORKA_DRIVER_JOB_H_

#include <string>

#include "driver/options.h"
#include "expand/expand_text.h"

struct Job {
  std::string sourceName;  // "-": standard input
  std::string outputName;  // "-": standard output
  std::string base;        // the name less its .A, for a derived label prefix
};

// NAME.A and NAME.ASM for a name as typed (a name ending in .A whose NAME.A
// does not exist is the source itself); outputName, when not empty, is -o's.
Job jobFor(const std::string& name, const std::string& outputName);

// What the expansion of the job's source is given: the command's expansion
// options, the source's name for messages and markers, and the label prefix
// of --nasm-labels or --label-prefix (empty without them).
TextOptions textOptionsFor(const CommandLine& command, const Job& job);

#endif  // VORKA_DRIVER_JOB_H_
