// An assembler's messages with their locations in NAME.ASM made locations
// in NAME.A: the translation of one message line, over its bytes. Whether a
// spelled file is NAME.ASM, and which source line made an output line, are
// asked of the caller (map_messages_run.h asks the file system and the
// expansion).
//
// The forms of location, each with the file spelled with or without a
// directory part:
//   NAME.ASM [N]:   and  NAME.ASM [N] MACRO [M]:   fasm
//   NAME.ASM(N)                                   MASM, JWasm, UASM, TASM
//   NAME.ASM:N:                                   NASM, YASM and GNU tools
// Everything else in a line is copied as it is.
#ifndef VORKA_DRIVER_MAP_MESSAGES_H_
#define VORKA_DRIVER_MAP_MESSAGES_H_

#include <cstdint>
#include <string>
#include <string_view>

// What the file a message spells is, as far as this machine can tell.
enum class FileVerdict {
  Ours,    // NAME.ASM, however spelled
  Other,   // a file here that is not NAME.ASM
  Absent,  // names no file here
};

struct MessageMap {
  // NAME.ASM's last path component: a location is looked at only where the
  // spelled file ends in it, letters in either case.
  std::string outputFile;
  // What a location's file becomes: the directory part the message spelled
  // followed by sourceFile (NAME.A's last component) when NAME.A and
  // NAME.ASM share a directory, else sourcePath (NAME.A as named).
  std::string sourceFile;
  std::string sourcePath;
  bool sameDirectory = true;
  void* context = nullptr;
  // Whether the file spelled `path` is NAME.ASM.
  FileVerdict (*judge)(void* context, std::string_view path) = nullptr;
  // The NAME.A line that made line `line` of NAME.ASM (`spelled` is its
  // digits as the message has them, `line` 0 when they do not fit); 0 when
  // it cannot be told, and the location is then left as it is.
  int64_t (*sourceLine)(void* context, uint64_t line, std::string_view spelled) = nullptr;
};

// Appends `line` to `out` with each location in NAME.ASM rewritten. The line
// may hold its line end or not, and any bytes at all.
//
// Where the file of a location starts: a file name may hold blanks, so each
// start at the line's beginning or after a blank is tried, nearest first,
// and the first that names a file here decides (judge: Ours or Other). When
// none does, the message comes from another machine's file system (DOSBox,
// wine, a Windows share), whose names do not tell case apart: its last
// component, which is NAME.ASM's in some case, makes it ours.
void mapMessageLine(const MessageMap& map, std::string_view line, std::string& out);

#endif  // VORKA_DRIVER_MAP_MESSAGES_H_
