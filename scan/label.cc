#include "driver/writer.h"
#include "scan/scan.h"

std::string_view splitLabel(std::string_view line) {
  if (line.empty() || !isLabelChar(static_cast<unsigned char>(line[0]))) return line;
  size_t i = 1;
  while (i < line.size() && (isLabelChar(static_cast<unsigned char>(line[i])) ||
                             isDigit(static_cast<unsigned char>(line[i]))))
    ++i;
  size_t labelEnd = i;
  while (i < line.size() && line[i] == ':') ++i;
  // A label with a colon stands on a line of its own; a bare leading word
  // (a mnemonic in the first column) runs on into the rest of its line.
  appendBytes(outputFile, line.data(), i);
  if (i > labelEnd) appendBytes(outputFile, "\r\n", 2);
  return line.substr(i);
}
