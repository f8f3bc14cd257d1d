#include "driver/line_reader.h"
#include "driver/writer.h"
#include "scan/scan.h"

void splitLabel() {
  std::string_view line = lineText;
  if (line.empty() || !isLabelChar(static_cast<unsigned char>(line[0]))) return;
  size_t i = 1;
  while (i < line.size() && (isLabelChar(static_cast<unsigned char>(line[i])) ||
                             isDigit(static_cast<unsigned char>(line[i]))))
    ++i;
  size_t labelEnd = i;
  while (i < line.size() && line[i] == ':') ++i;
  writeText(outputFile, line.substr(0, i));
  // A label with a colon stands on a line of its own; a bare leading word
  // (a mnemonic in the first column) runs on into the rest of its line.
  if (i > labelEnd) writeText(outputFile, "\n");
  lineText = line.substr(i);
}
