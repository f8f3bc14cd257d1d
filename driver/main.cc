#include <string_view>

#include "driver/driver.h"
#include "lsp/server.h"

int main(int argc, char** argv) {
  // The language server has standard input and output to itself.
  if (argc == 2 && std::string_view(argv[1]) == "--lsp") return runLanguageServer();
  return runCommandLine(argc, argv);
}
