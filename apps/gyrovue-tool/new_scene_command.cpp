// `new-scene`: converts the pictures into DIR, then writes a scene file and a room model that
// hangs them on the walls, with the tables sized to fit.
#include "new_scene_command.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "app/sibling_launch.h"
#include "convert_command.h"
#include "foundation/ascii.h"
#include "room_layout.h"

namespace gyrovue::tool {
namespace {

namespace fs = std::filesystem;
using imaging::PictureKind;

constexpr const char* kModelFile = "room.mdl";
// Names go into the model as single tokens and reach the sibling viewer as its argument; file
// names must stay well within what a file system takes.
constexpr std::size_t kMaxNameBytes = 64;

struct NewSceneOptions {
  std::string dir;
  std::vector<std::string> images;
  PictureKind kind = PictureKind::kPcx;
};

void PrintHelp() {
  std::fputs(
      "Makes the folder DIR, if it is not there, and in it a small room with the pictures on its\n"
      "walls, as a start to edit: each IMAGE (a PNG, a JPEG or a texture) converted into a\n"
      "texture named after its file, the room's model room.mdl, and the scene file NAME.cfg,\n"
      "NAME being the folder's name. It replaces no file, and a run that fails leaves nothing of\n"
      "its own behind.\n"
      "\n"
      "  --kind pcx|bpc|hpc|tpc|jpg\n"
      "                        the kind of texture the pictures become (default pcx)\n"
      "  -h, --help            this text\n"
      "\n"
      "Exit status: 0 when the scene was written, 1 when a picture could not be read or a file\n"
      "not written, 2 for a usage error.\n",
      stdout);
}

// The arguments; what was wrong, or "".
std::string ParseOptions(const Arguments& args, NewSceneOptions* o) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--kind") {
      if (i + 1 >= args.size()) return "--kind needs a value";
      o->kind = imaging::PictureKindFromName("." + args[++i]);
      if (o->kind == PictureKind::kUnknown || o->kind == PictureKind::kPng)
        return "--kind " + ShellWord(args[i]) + ": the kinds are pcx, bpc, hpc, tpc and jpg";
    } else if (a.empty()) {
      return o->dir.empty() ? "an empty folder name" : "an empty picture name";
    } else if (a[0] == '-') {
      return "unknown option " + ShellWord(a);
    } else if (o->dir.empty()) {
      o->dir = a;
    } else {
      o->images.push_back(a);
    }
  }
  if (o->dir.empty()) return "no folder given";
  if (o->images.empty()) return "no pictures given: new-scene DIR IMAGE...";
  return "";
}

// A byte that may stand in a name: no blank or control character (the model reads names as
// single tokens, and the sibling launch refuses control characters), and none that a shell or
// a file system treats specially.
bool Keeps(unsigned char c) {
  if (c >= 0x80) return true;  // part of a UTF-8 character
  if (c <= 0x20 || c == 0x7F) return false;
  return c != '/' && c != '\\' && c != '"' && c != '\'' && c != '`' && c != '$' && c != '*' &&
         c != '?' && c != ':' && c != ';' && c != '&' && c != '|' && c != '<' && c != '>';
}

// The name a picture gets from its file name: the part before the extension, with every byte
// the rules above refuse as '_', no leading '.' or '-' (it would read as an option), at most
// kMaxNameBytes (cut where a UTF-8 character begins).
std::string NameOf(const std::string& path) {
  std::string stem = fs::path(path).stem().string();
  // A hidden file's name would make a hidden texture file.
  stem.erase(0, stem.find_first_not_of('.'));
  std::string name;
  for (const char c : stem)
    name += Keeps(static_cast<unsigned char>(c)) ? c : '_';
  if (!name.empty() && name[0] == '-') name[0] = '_';
  if (name.size() > kMaxNameBytes) {
    std::size_t cut = kMaxNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
      --cut;
    name.resize(cut);
  }
  return app::IsLaunchableName(name) ? name : "picture";
}

// Names that differ only in case would be the same file on some disks and to the viewer's
// case-insensitive lookup, so those get a number.
std::vector<std::string> UniqueNames(const std::vector<std::string>& images) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (const std::string& image : images) {
    const std::string base = NameOf(image);
    std::string name = base;
    for (int n = 2; taken.count(AsciiLower(name)) != 0; ++n)
      name = base + "_" + std::to_string(n);
    taken.insert(AsciiLower(name));
    names.push_back(name);
  }
  return names;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "new-scene: %s\n", message.c_str());
  return kExitFailure;
}

// What new-scene will write; it refuses to replace anything.
std::vector<std::string> Outputs(const NewSceneOptions& o, const std::string& sceneFile,
                                 const std::vector<std::string>& names) {
  std::vector<std::string> outputs = {sceneFile, kModelFile};
  for (const std::string& name : names)
    outputs.push_back(name + "." + imaging::ExtensionOf(o.kind));
  for (std::string& output : outputs)
    output = (fs::path(o.dir) / output).string();
  return outputs;
}

// The scene file is named after the folder: "tutorial/tutorial.cfg".
std::string SceneFileName(const std::string& dir) {
  std::error_code error;
  fs::path folder = fs::absolute(dir, error).lexically_normal();
  if (!folder.has_filename()) folder = folder.parent_path();
  const std::string folderName = folder.filename().string();
  return (folderName.empty() ? "scene" : NameOf(folderName + ".cfg")) + ".cfg";
}

void RemoveAll(const std::vector<std::string>& written) {
  for (const std::string& path : written) {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
}

// Converts every picture; on a failure removes what was written and answers the reason.
std::string ConvertPictures(const NewSceneOptions& o, const std::vector<std::string>& outputs,
                            const std::vector<std::string>& names,
                            std::vector<RoomPicture>* pictures, std::vector<std::string>* written) {
  for (std::size_t i = 0; i < o.images.size(); ++i) {
    PictureConversion conversion;
    conversion.in = o.images[i];
    conversion.out = outputs[i + 2];
    conversion.outKind = o.kind;
    std::string problem = ConversionOptionError(conversion);
    const ConvertedPicture done = problem.empty() ? ConvertPicture(conversion) : ConvertedPicture{};
    if (problem.empty()) problem = done.error;
    if (!problem.empty()) {
      RemoveAll(*written);
      return problem;
    }
    written->push_back(conversion.out);
    std::printf("%s: %d x %d, %s\n", conversion.out.c_str(), done.width, done.height,
                done.layout.c_str());
    pictures->push_back(
        {names[i], fs::path(conversion.out).filename().string(), done.width, done.height});
  }
  return "";
}

int RunNewScene(const Arguments& args) {
  NewSceneOptions o;
  const std::string wrong = ParseOptions(args, &o);
  if (!wrong.empty()) return Usage(kNewSceneCommand, wrong);
  const std::vector<std::string> names = UniqueNames(o.images);
  const std::string sceneFile = SceneFileName(o.dir);
  const std::vector<std::string> outputs = Outputs(o, sceneFile, names);
  std::error_code error;
  for (const std::string& output : outputs) {
    if (fs::exists(fs::symlink_status(output, error)))
      return Fail(output + " is there already; new-scene replaces nothing");
  }
  fs::create_directories(o.dir, error);
  if (error || !fs::is_directory(o.dir)) return Fail(o.dir + ": cannot make the folder");

  std::vector<RoomPicture> pictures;
  std::vector<std::string> written;
  const std::string problem = ConvertPictures(o, outputs, names, &pictures, &written);
  if (!problem.empty()) return Fail(problem);
  const RoomText room = LayOutRoom(pictures, kModelFile);
  std::string why;
  const auto bytes = [](const std::string& text) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                         text.size());
  };
  if (!WriteFileWhole(outputs[1], bytes(room.model), &why) ||
      !WriteFileWhole(outputs[0], bytes(room.scene), &why)) {
    written.push_back(outputs[1]);
    RemoveAll(written);
    return Fail(why);
  }
  std::printf("%s: %d walls\n%s: the scene; try gyrovue-tool render %s -o start.png\n",
              outputs[1].c_str(), room.polygons, outputs[0].c_str(), ShellWord(outputs[0]).c_str());
  return kExitOk;
}

}  // namespace

const Command kNewSceneCommand = {
    "new-scene", "new-scene DIR IMAGE... [--kind pcx|bpc|hpc|tpc|jpg]",
    "a room with the pictures on its walls, a scene to edit", RunNewScene, PrintHelp};

}  // namespace gyrovue::tool
