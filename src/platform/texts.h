// Users' scripts and tests match these texts exactly; do not correct them. Their spellings, bells,
// trailing blanks and line ends are as they have always been shown. In the formats, each %s, %d
// or %f is a gap the caller fills, in order.
#pragma once

namespace gyrovue::texts {

// The window.
inline constexpr const char kProgramTitle[] = "Orbiscope 98";
inline constexpr const char kErrorCaption[] = "ERROR";
inline constexpr const char kDialogTitle[] = "Dialog";
inline constexpr const char kKeysHelpTitle[] = "Keys and Mouse";
inline constexpr const char kTitleSeparator[] = " - ";

// The menus and their items.
inline constexpr const char kFileMenu[] = "&File";
inline constexpr const char kViewMenu[] = "&View";
inline constexpr const char kHelpMenu[] = "&Help";
inline constexpr const char kOpenRecentMenu[] = "Open &Recent";
inline constexpr const char kOpenItem[] = "&Open";
inline constexpr const char kCloseItem[] = "&Close";
inline constexpr const char kSizeItem[] = "&Size";
inline constexpr const char kExitItem[] = "E&xit";
inline constexpr const char kAboutItem[] = "&About";
inline constexpr const char kZoom1Item[] = "Zoom &1\u00d7";
inline constexpr const char kZoom2Item[] = "Zoom &2\u00d7";
inline constexpr const char kZoom3Item[] = "Zoom &3\u00d7";
inline constexpr const char kZoom4Item[] = "Zoom &4\u00d7";
inline constexpr const char kZoomFitItem[] = "Zoom to &Fit";
inline constexpr const char kFullScreenItem[] = "F&ull Screen";
inline constexpr const char kHomeItem[] = "&Home";
inline constexpr const char kLevelItem[] = "&Level";
inline constexpr const char kCollideItem[] = "Collide with &walls";
inline constexpr const char kKeysHelpItem[] = "&Keys and Mouse";

// The size dialog's choices. A Qt format: %1 and %2 are the width and the height.
inline constexpr const char kSizeChoice[] = "%1 x %2";

// The keys and mouse table: what the user does, and what it does.
struct KeysHelpRow {
  const char* input;
  const char* action;
};
inline constexpr KeysHelpRow kKeysAndMouseHelp[] = {
    {"Up, Down", "Walk forward, back"},
    {"Left, Right", "Turn left, right"},
    {"Ctrl+Up, Ctrl+Down", "Look down, up"},
    {"Ctrl+Left, Ctrl+Right", "Roll left, right"},
    {"Left drag", "Up and down to walk, sideways to turn; the further, the faster"},
    {"Right drag", "Look up, down and tilt; with auto-level the view comes back level"},
    {"Pointing at a picture", "Shows its name; double-click opens it in rotaview"},
    {"Home", "Back to the start view"},
    {"L", "Level the view"},
    {"Ctrl+1 to Ctrl+4, Ctrl+0", "Zoom 1\u00d7 to 4\u00d7, zoom to fit"},
    {"F11", "Full screen; F11 or Escape leaves it"},
    {"Ctrl+O, Ctrl+W", "Open a scene, close it"},
    {"Escape, F12, Ctrl+Q", "Quit"},
    {"F1", "This table"},
};

// The open-file dialog's filters: a label and the pattern it stands for.
inline constexpr const char kSceneFilesLabel[] = "Orbiscope CFG Files (*.cfg)";
inline constexpr const char kSceneFilesPattern[] = "*.cfg";
inline constexpr const char kAllFilesLabel[] = "All Files (*.*)";
inline constexpr const char kAllFilesPattern[] = "*.*";

// The recent-files list.
inline constexpr const char kOpenRecentCaption[] = "Open Recent";
inline constexpr const char kRecentFileGone[] =
    "The scene file %s is no longer there; it is taken off the recent files.\n";

// The About box and the progress of a long read.
inline constexpr const char kAboutName[] = "Gyrovue";
inline constexpr const char kAboutDescription[] =
    "A walk-through viewer for 3D scenes with its own software renderer.";
// A Qt format: %1 and %2 are the MiB read and the MiB in all.
inline constexpr const char kReadProgress[] = "%1 of %2 MiB read";

// The desktop program's command line. The ones with %1 and %2 are Qt formats; the others are
// shown as they are, or with their %s filled.
inline constexpr const char kDesktopUsage[] =
    "usage: gyrovue [--zoom N] [--fullscreen] [--debug-out=PATH | --no-debug-out]\n"
    "               [--texture-memory MIB] [--threads N] [SCENE.cfg] | --help | --version\n";
inline constexpr const char kDesktopRefusal[] = "gyrovue: %s\n";
inline constexpr const char kDesktopVersion[] = "gyrovue %s\n";
inline constexpr const char kDesktopDescription[] =
    "Gyrovue: a walk-through viewer for 3D scenes with its own software renderer.";
inline constexpr const char kDesktopSceneArgument[] = "SCENE.cfg";
inline constexpr const char kDesktopSceneHelp[] = "The scene file to open at start.";
inline constexpr const char kDesktopSceneSyntax[] = "[SCENE.cfg]";
inline constexpr const char kDesktopHelpHelp[] = "Show this help and exit.";
inline constexpr const char kDesktopVersionHelp[] = "Show the version and exit.";
inline constexpr const char kDesktopNoDebugOutHelp[] =
    "Do not append diagnostic lines to the file debug.out.";
inline constexpr const char kDesktopDebugOutHelp[] =
    "Append diagnostic lines to PATH instead of $XDG_STATE_HOME/gyrovue/debug.out.";
inline constexpr const char kDesktopPathValue[] = "PATH";
// %1: the default in MiB.
inline constexpr const char kDesktopTextureMemoryHelp[] =
    "Texture memory the scene may hold, in MiB (default %1).";
inline constexpr const char kDesktopMibValue[] = "MIB";
// %1: the most threads; %2: the most taken by default.
inline constexpr const char kDesktopThreadsHelp[] =
    "Threads that draw each frame, 1 to %1 (default: one per core, at most %2).";
inline constexpr const char kDesktopCountValue[] = "N";
inline constexpr const char kDesktopZoomHelp[] =
    "Show every frame pixel N times as wide and high, 1 to 4.";
inline constexpr const char kDesktopFullScreenHelp[] = "Start in full screen.";
// Why a command line is refused.
inline constexpr const char kDesktopTwoScenes[] = "one scene file at most";
inline constexpr const char kDesktopEmptySceneName[] = "empty scene file name";
inline constexpr const char kDesktopDebugOutTwice[] = "--debug-out and --no-debug-out together";
inline constexpr const char kDesktopEmptyDebugOut[] = "empty --debug-out";
inline constexpr const char kDesktopBadZoom[] = "--zoom takes 1, 2, 3 or 4";
// %1: the most MiB.
inline constexpr const char kDesktopBadTextureMemory[] =
    "--texture-memory takes a whole number of MiB from 1 to %1";
// %1: the most threads.
inline constexpr const char kDesktopBadThreads[] = "--threads takes a whole number from 1 to %1";

// The splash picture's lines.
inline constexpr const char kSplashTitle[] = "GYROVUE";
inline constexpr const char kSplashOpenHint[] = "FILE > OPEN A SCENE";
inline constexpr const char kSplashDropHint[] = "OR DROP A .CFG FILE";

// The viewer's and the loader's message boxes.
inline constexpr const char kCannotStartViewer[] = "Error, cannot start Orbiscope 95.\n";
inline constexpr const char kCannotStartScreen[] = "Cannot start screen.\n";
inline constexpr const char kCannotStartMemoryManager[] =
    "Cannot even start convential memory manager.\n";
inline constexpr const char kCannotCreateLights[] =
    "Cannot create Lights3D (may be out of memory).\n";
inline constexpr const char kCannotInitProjector[] = "Error Initializing Main Projector.\n";
inline constexpr const char kPixmapTableError[] = "Error Generate Pixmap Table.\n";

// The scene file reader's message boxes.
inline constexpr const char kCannotOpenConfig[] = "Cannot open config tile (%s).\n";
inline constexpr const char kDuplicateObjectsTotal[] =
    "Duplicate \"ObjectsTotal\" not allowed, discarded.\n";
inline constexpr const char kNoArrayEntry[] = "No array entry for objects.\n";
inline constexpr const char kIllegalObjectRadius[] = "Illegal ObjectRadius: %f\n";
inline constexpr const char kIllegalObjectVisibleRangeRadius[] =
    "Illegal ObjectVisibleRangeRadius: %f\n";
inline constexpr const char kIllegalObjectScaling[] = "Illegal ObjectScaling: %f\n";
inline constexpr const char kIllegalObjectWallsTotal[] = "Illegal ObjectWallsTotal: %d\n";
inline constexpr const char kRegistrationError[] =
    "Object registation error: ObjectsTotal too small or out of memory\n";
inline constexpr const char kUnknownCommand[] = "Unknown command: %s\n";
inline constexpr const char kObjectNameTooLong[] = "Object name too long: %s...\n";
inline constexpr const char kObjectNameHasNul[] = "Object name holds a NUL byte: %s\n";
inline constexpr const char kNoScene[] =
    "No \"ObjectsTotal\" in this file: there is no scene to show.\n";
inline constexpr const char kTooManySceneErrors[] =
    "Too many errors in this file; the rest are not shown.\n";

// The model and stroke readers' lines on the terminal.
inline constexpr const char kCannotCreateVertexTable[] =
    "Cannot create vertex3Dtable for %s. (memory?)\n\r";
inline constexpr const char kCannotCreateNormalTable[] =
    "Cannot create vertex3Dtable for Normals (memory?) [%s]\n\r";
inline constexpr const char kCannotCreatePairTable[] =
    "Cannot create VertexNormal3Dtable (memory?) [%s]\n\r";
inline constexpr const char kCannotCreateTexturePolygons[] =
    "Cannot create TexturePolygons3D (memory?) [%s]\n\r";
inline constexpr const char kCannotCreateStrokes[] = "Cannot create Strokes3D (memory?) [%s]\n\r";
inline constexpr const char kModelOpenError[] = "[%s]: OPEN ERROR\n\r";
inline constexpr const char kStrokeOpenError[] = "[%s] OPEN ERROR\n\r";
inline constexpr const char kModelTableFull[] = "  \a[%s]: Table Full\a                ";
inline constexpr const char kStrokeTableFull[] = "  \a[%s] Table Full\a                ";
inline constexpr const char kTextureError[] = "\a[%s]:ERROR:%s\a!! ";
inline constexpr const char kStrokeReadError[] = "  \aStroke [%s] Read Error\a                ";
inline constexpr const char kNameEngageError[] = "[%s]: Name %s engage error.\r\n";
inline constexpr const char kRelativeRegisterError[] = " [%s] Relative %s & %s register error.\r\n";
inline constexpr const char kUnknownStrokeToken[] = "[%s]: What is \"%s\"? ";
inline constexpr const char kModelNameTooLong[] = "[%s]: Name %s... is too long, not used.\r\n";
inline constexpr const char kModelNameHasNul[] = "[%s]: Name %s holds a NUL byte, not used.\r\n";
inline constexpr const char kTooManyModelMessages[] =
    "Too many messages from this model file; the rest are not shown.\n";
// The same, after a message that left the line open.
inline constexpr const char kTooManyModelMessagesMidLine[] =
    "\nToo many messages from this model file; the rest are not shown.\n";

// What a texture store or a picture reader answers when it refuses an image; the texture error
// line quotes it.
inline constexpr const char kCannotBeSwappedOut[] = "Can not be swapped out.";
inline constexpr const char kCannotAccessMemory[] = "Cannot Access Memory?";
inline constexpr const char kCannotAccessImageForConversion[] = "Cannot access image for conv.";
inline constexpr const char kCannotOpenJpegFile[] = "Cannot open JPEG file.";
inline constexpr const char kCannotOpenFile[] = "Cannot open file";
inline constexpr const char kCannotRecordFileName[] = "Cannot record file name";
inline constexpr const char kPcxHeaderError[] = "Error loading PCX header";
inline constexpr const char kPictureLoadError[] = "Error loading picture";
inline constexpr const char kXpcHeaderLoadError[] = "Error loading xPC image header";
inline constexpr const char kImageFileTooLarge[] = "Image file too large";
inline constexpr const char kJpegEndsEarly[] = "JPEG data ends before half of the image";
inline constexpr const char kJpegReadError[] = "JPEG data read error";
inline constexpr const char kJpegDecoderFailed[] = "JPEG decorder decoding errror";
inline constexpr const char kJpegFileTooLarge[] = "JPEG file too large";
inline constexpr const char kJpegImageTooLarge[] = "JPEG image too large";
inline constexpr const char kJpegTooLargeForTextures[] = "JPEG image too large for texture memory";
inline constexpr const char kMemoryNotEnough[] = "Memory Not Enough.";
inline constexpr const char kNoPaletteToExtend[] = "No Palette to extend pseudo-color image";
inline constexpr const char kNoPaletteToGenerate[] = "No Palette to generate pseudo-color image";
inline constexpr const char kNoManagerMemory[] = "No available memory from memory manager";
inline constexpr const char kNoJpegDataMemory[] = "No memory for JPEG data";
inline constexpr const char kNoConversionMemory[] = "No memory for converted image";
inline constexpr const char kNoSuchKind[] = "No such kind";
inline constexpr const char kNot256ColourPcx[] = "Not 256-color PCX";
inline constexpr const char kStoreTableFull[] = "Table full";
inline constexpr const char kXpcHeaderError[] = "xPC: Header Error";
// The picture importer's own, for the pictures only it reads.
inline constexpr const char kNotPng[] = "not a PNG file";
inline constexpr const char kPngTooLarge[] = "a PNG larger than a texture may be";
inline constexpr const char kNoPictureMemory[] = "no memory for the picture";
inline constexpr const char kDamagedPng[] = "a damaged PNG file";

// The JPEG decoder's warnings.
inline constexpr const char kTooManyJpegScans[] = "Too many scans in JPEG file";
inline constexpr const char kPrematureJpegEnd[] = "Premature EOF in JPEG file";

// The console and the diagnostic file.
inline constexpr const char kZeroSizeAllocation[] =
    "[ERROR: Trying to Allocate Memory Of Size 0]\r\n";
inline constexpr const char kDebugItemsTotal[] = "In ColorPolygons3D AItemsTotal = %d\n";
inline constexpr const char kDebugVerticesTotal[] = "In ColorPolygons3D AVerticesTotal = %d\n";
inline constexpr const char kDebugNoShading[] = "In ColorPolygons3D_NoShading\n";
inline constexpr const char kDebugOutRefused[] = "Not writing diagnostic lines to %s: %s.\n";
// Why, in its second gap.
inline constexpr const char kDebugOutNotExamined[] = "it cannot be examined";
inline constexpr const char kDebugOutNotRegular[] = "it is not a regular file";
inline constexpr const char kDebugOutHardLink[] = "it has more than one name (a hard link)";
inline constexpr const char kDebugOutOtherOwner[] = "it belongs to another user";
inline constexpr const char kDebugOutSymbolicLink[] = "it is a symbolic link";

// The developer lines when the sibling viewer cannot be started for a picked picture.
inline constexpr const char kSiblingNotFound[] =
    "rotaview: not found next to the program or on PATH";
inline constexpr const char kSiblingNameRefused[] = "rotaview: object name refused";
inline constexpr const char kSiblingNotStarted[] = "rotaview: cannot be started";

}  // namespace gyrovue::texts
