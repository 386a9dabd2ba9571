// The scene checker: reads a scene file and every model, stroke file and texture it names, as the
// viewer would but without drawing, and lists what would go wrong, each with the file and line to
// mend. The viewer itself says little: most of these show only as a black window or a missing
// wall.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/viewer.h"
#include "foundation/file_source.h"

namespace gyrovue::app {

enum class FindingKind {
  kProblem,  // the viewer would drop, refuse or misread something
  kNote,     // worth knowing, but the scene works as written
};

struct Finding {
  FindingKind kind = FindingKind::kProblem;
  // The file as the user would open it: the scene file as it was given, a model or texture as
  // its name resolves from the scene's folder.
  std::string file;
  // From 1; 0 when the finding is about the file as a whole.
  std::uint32_t line = 0;
  // One line of plain text.
  std::string message;
};

struct CheckOptions {
  // The texture memory the viewer will have; larger textures get a note.
  std::uint64_t textureMemoryBytes = kDefaultTextureMemoryBytes;
};

struct CheckReport {
  // The scene file's findings first, then each model's in the order the scene names them; each
  // file's by line.
  std::vector<Finding> findings;

  bool HasProblems() const;
};

// Checks the scene file at `scenePath`, reading it and its models through `files`. Texture files
// are opened where their names resolve, as the viewer's texture stores do.
CheckReport CheckScene(FileSource& files, const std::string& scenePath,
                       const CheckOptions& options = {});

// "FILE:LINE: message", or "FILE:LINE: note: message"; without ":LINE" for line 0.
std::string FormatFinding(const Finding& finding);

}  // namespace gyrovue::app
