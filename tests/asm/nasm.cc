#include "tests/asm/nasm.h"

#include <stdlib.h>
#include <sys/wait.h>

#include "tests/support/test_support.h"

bool nasmAvailable() {
  return system("nasm -v >/dev/null 2>&1") == 0;
}

Assembly assembleFlat(const std::string& dir, const std::string& stem, const std::string& source) {
  std::string base = dir + "/" + stem;
  writeFile(base + ".asm", source);
  std::string command = "nasm -f bin -o '" + base + ".bin' '" + base + ".asm' 2>'" + base +
                        ".err' >/dev/null </dev/null";
  int raw = system(command.c_str());
  Assembly a;
  a.messages = readFile(base + ".err");
  a.ok = WIFEXITED(raw) && WEXITSTATUS(raw) == 0 && a.messages.empty();
  if (a.ok) a.binary = readFile(base + ".bin");
  return a;
}
