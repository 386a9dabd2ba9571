// Where the imaging code's own lines go: console lines on the standard output, decoder messages on
// the standard error stream. Kept in one place so that what is written stays visible.
#pragma once

namespace gyrovue::imaging {

// Writes `text` as given (its own line ends included) to the standard output.
void WriteConsole(const char* text);

// Writes a decoder message and a newline to the standard error stream.
void WriteDecoderMessage(const char* text);

}  // namespace gyrovue::imaging
