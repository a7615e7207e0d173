// The whole text of a data set file, gzip-compressed or not.
#pragma once

#include <string>

namespace skarnel::tools {

struct InputText {
  std::string text;         // the file's bytes, decompressed when it was compressed, without
                            // a UTF-8 byte order mark at the start
  bool compressed = false;  // the file was gzip data (told by its content, not its name)
};

// Reads all of `path`. gzip data (any file name) is decompressed; any other
// file is taken as it stands. Throws RunError (status 1) with one line naming
// the file when it is a folder or cannot be opened or read, when its
// compressed data is damaged or cut short (with the line reached), and when
// the text holds a NUL byte (with its line): data sets are text.
InputText readInputText(const std::string& path);

}  // namespace skarnel::tools
