#include <cstdio>
#include <string_view>

#include "driver/driver.h"
#if VORKA_WITH_LSP
#include "lsp/server.h"
#endif

int main(int argc, char** argv) {
  // The language server has standard input and output to itself.
  if (argc == 2 && std::string_view(argv[1]) == "--lsp") {
#if VORKA_WITH_LSP
    return runLanguageServer();
#else
    std::fputs("vorka was built without the language server (nlohmann-json was not found)\n",
               stderr);
    return 1;
#endif
  }
  return runCommandLine(argc, argv);
}
