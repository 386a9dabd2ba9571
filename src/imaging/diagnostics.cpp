/*
 * Prints console text, flushed at once, and decoder messages, each ended with a newline.
 */
#include "imaging/diagnostics.h"

#include <cstdio>

namespace gyrovue::imaging {

void WriteConsole(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

void WriteDecoderMessage(const char* text) {
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
}

}  // namespace gyrovue::imaging
