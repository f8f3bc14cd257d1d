#include "driver/job.h"

#include <sys/stat.h>

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A prefix for generated labels that NASM keeps out of its local-label
// scope (..@) and that differs from one file to the next: made of the file's
// own name, with every byte a label cannot hold made an underscore.
std::string derivedLabelPrefix(const std::string& base) {
  size_t slash = base.find_last_of("/\\");
  std::string name = slash == std::string::npos ? base : base.substr(slash + 1);
  for (char& c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '?' || c == '$' || c == '@' || c == '.';
    if (!ok) c = '_';
  }
  return "..@" + name;
}

}  // namespace

Job jobFor(const std::string& name, const std::string& outputName) {
  Job job;
  if (name == "-") {
    job.sourceName = "-";
    job.outputName = "-";
    job.base = "stdin";
  } else if (name.size() > 2 && name.compare(name.size() - 2, 2, ".A") == 0 &&
             !exists(name + ".A")) {
    // The source itself, named with its .A.
    job.base = name.substr(0, name.size() - 2);
    job.sourceName = name;
    job.outputName = job.base + ".ASM";
  } else {
    job.base = name;
    job.sourceName = name + ".A";
    job.outputName = name + ".ASM";
  }
  if (!outputName.empty()) job.outputName = outputName;
  return job;
}

TextOptions textOptionsFor(const CommandLine& command, const Job& job) {
  TextOptions t;
  t.expansion = command.expansion;
  t.sourceName = job.sourceName;
  if (command.nasmLabels)
    t.labelPrefix =
        command.labelPrefix.empty() ? derivedLabelPrefix(job.base) : "..@" + command.labelPrefix;
  return t;
}
