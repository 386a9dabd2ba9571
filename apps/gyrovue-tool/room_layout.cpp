#include "room_layout.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace gyrovue::tool {
namespace {

// World units (about 2 cm each). The eye is at z = 0, as in the viewer's start.
constexpr int kFloor = -80;
constexpr int kCeiling = 80;
constexpr int kPictureBottom = -45;
constexpr int kPictureTop = 55;
constexpr int kPictureHeight = kPictureTop - kPictureBottom;
// Pictures far narrower or wider than they are high are stretched to these widths.
constexpr int kNarrowest = kPictureHeight / 4;
constexpr int kWidest = 4 * kPictureHeight;
constexpr int kMinHalfWidth = 200;
constexpr int kFrameMargin = 80;  // beside the far wall's picture
constexpr int kBackWall = -120;   // behind the start
constexpr int kFirstSidePicture = 40;
constexpr int kSideGap = 60;  // between one side picture and the next, on either wall
constexpr int kMinFarWall = 380;
constexpr int kFarMargin = 120;  // between the last side picture and the far wall
constexpr int kRangeMargin = 10;

struct Point {
  int x, y, z;
  auto operator<=>(const Point&) const = default;
};

struct Colour {
  int r, g, b;
};

constexpr Colour kPictureColour = {128, 128, 128};  // shown where a texture cannot be loaded
constexpr Colour kFloorColours[2] = {{118, 92, 66}, {104, 80, 58}};
constexpr Colour kCeilingColour = {228, 224, 214};

struct Panel {
  Point corners[4];  // top left, bottom left, bottom right, top right, seen from the room
  Point normal;
  Colour colour;
  int picture = -1;  // the RoomPicture it shows, or -1
};

// A wall as seen from inside the room: the positions along it, from its left end to its right.
struct Wall {
  Point normal;
  Colour colour;
  std::vector<int> lines;
  // The world point at `along` (an x or a y) and height z.
  Point (*at)(int along, int z, int fixed);
  int fixed;  // its y (far, back) or x (left, right)
};

struct Span {
  int from, to;  // along the wall, from < to
  int picture;
};

struct Plan {
  int halfWidth = kMinHalfWidth;
  int far = kMinFarWall;
  Span farPicture{};
  std::vector<Span> left, right;  // spans in y
};

int PictureWidth(const RoomPicture& p) {
  const double w = std::round(static_cast<double>(kPictureHeight) * p.width / p.height);
  return std::clamp(static_cast<int>(w), kNarrowest, kWidest);
}

Plan PlanRoom(const std::vector<RoomPicture>& pictures) {
  Plan plan;
  const int farWidth = PictureWidth(pictures[0]);
  plan.farPicture = {-farWidth / 2, -farWidth / 2 + farWidth, 0};
  plan.halfWidth = std::max(kMinHalfWidth, (farWidth + 1) / 2 + kFrameMargin);
  int y = kFirstSidePicture;
  for (std::size_t i = 1; i < pictures.size(); ++i) {
    const int w = PictureWidth(pictures[i]);
    (i % 2 == 1 ? plan.left : plan.right).push_back({y, y + w, static_cast<int>(i)});
    y += w + kSideGap;
  }
  plan.far = std::max(kMinFarWall, y - kSideGap + kFarMargin);
  return plan;
}

std::vector<int> Lines(std::initializer_list<int> ends, const std::vector<Span>& a,
                       const std::vector<Span>& b) {
  std::set<int> lines(ends);
  for (const auto* spans : {&a, &b})
    for (const Span& s : *spans) {
      lines.insert(s.from);
      lines.insert(s.to);
    }
  return {lines.begin(), lines.end()};
}

int PictureAt(const std::vector<Span>& spans, int from, int to) {
  for (const Span& s : spans) {
    if (std::min(from, to) == s.from && std::max(from, to) == s.to) return s.picture;
  }
  return -1;
}

// Cuts `wall` at its lines and at the heights of the pictures.
void AddWall(const Wall& wall, const std::vector<Span>& pictures, std::vector<Panel>& panels) {
  constexpr int kRows[] = {kFloor, kPictureBottom, kPictureTop, kCeiling};
  for (std::size_t i = 0; i + 1 < wall.lines.size(); ++i) {
    const int a = wall.lines[i], b = wall.lines[i + 1];
    for (int row = 0; row < 3; ++row) {
      const int bottom = kRows[row], top = kRows[row + 1];
      Panel p{{wall.at(a, top, wall.fixed), wall.at(a, bottom, wall.fixed),
               wall.at(b, bottom, wall.fixed), wall.at(b, top, wall.fixed)},
              wall.normal,
              wall.colour};
      if (row == 1) p.picture = PictureAt(pictures, a, b);
      if (p.picture >= 0) p.colour = kPictureColour;
      panels.push_back(p);
    }
  }
}

// The floor and the ceiling, cut along every wall's lines.
void AddFloorAndCeiling(const std::vector<int>& xs, const std::vector<int>& ys,
                        std::vector<Panel>& floor, std::vector<Panel>& ceiling) {
  for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
      const int x0 = xs[i], x1 = xs[i + 1], y0 = ys[j], y1 = ys[j + 1];
      floor.push_back({{{x0, y1, kFloor}, {x0, y0, kFloor}, {x1, y0, kFloor}, {x1, y1, kFloor}},
                       {0, 0, 1},
                       kFloorColours[(i + j) % 2]});
      ceiling.push_back(
          {{{x1, y1, kCeiling}, {x1, y0, kCeiling}, {x0, y0, kCeiling}, {x0, y1, kCeiling}},
           {0, 0, -1},
           kCeilingColour});
    }
  }
}

std::string ColourText(Colour c) {
  const std::string one =
      std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b);
  return one + " " + one;
}

// One panel as a model record; the model's origin is the place's position, `originY` in world
// y.
std::string PanelText(const Panel& p, const std::vector<RoomPicture>& pictures, int originY) {
  std::string text;
  if (p.picture >= 0) {
    const RoomPicture& picture = pictures[static_cast<std::size_t>(p.picture)];
    const Point& c0 = p.corners[0];
    const Point& c2 = p.corners[2];
    const int along = std::abs(c2.x - c0.x) + std::abs(c2.y - c0.y);
    text += "texture " + picture.file + " object " + picture.objectName + " 0 0 " +
            std::to_string(along) + " " + std::to_string(kPictureHeight) + "\n";
    text += "texturerectangle " + ColourText(p.colour) + "\n";
  } else {
    text += "polygon " + ColourText(p.colour) + "\n";
  }
  for (int k = 0; k < 4; ++k) {
    const Point& c = p.corners[k];
    text += "  " + std::to_string(c.x) + " " + std::to_string(c.y - originY) + " " +
            std::to_string(c.z) + "  " + std::to_string(p.normal.x) + " " +
            std::to_string(p.normal.y) + " " + std::to_string(p.normal.z);
    if (p.picture >= 0) {
      const RoomPicture& picture = pictures[static_cast<std::size_t>(p.picture)];
      // The far edges address the last texel, so the renderer never has to wrap.
      const int u = k >= 2 ? picture.width - 1 : 0;
      const int v = k == 1 || k == 2 ? picture.height - 1 : 0;
      text += "  " + std::to_string(u) + " " + std::to_string(v);
    }
    text += "\n";
  }
  if (p.picture >= 0) text += "notexture\n";
  return text;
}

struct TableUse {
  int polygons = 0;
  int positions = 0;
  int normals = 0;
  int pairs = 0;

  // The smallest "objectwallstotal" W whose tables hold them: W walls, 2W + 2 corners, W + 1
  // normals and 2W + 2 corner-normal pairs.
  int WallsTotal() const {
    const auto half = [](int slots) { return slots <= 2 ? 0 : (slots - 1) / 2; };
    return std::max({1, polygons, half(positions), normals - 1, half(pairs)});
  }
};

// Corners that repeat share a slot in the model's tables, as do normals and pairs.
TableUse CountTableUse(const std::vector<Panel>& panels) {
  std::set<Point> positions, normals;
  std::set<std::pair<Point, Point>> pairs;
  for (const Panel& p : panels) {
    normals.insert(p.normal);
    for (const Point& c : p.corners) {
      positions.insert(c);
      pairs.emplace(c, p.normal);
    }
  }
  return {static_cast<int>(panels.size()), static_cast<int>(positions.size()),
          static_cast<int>(normals.size()), static_cast<int>(pairs.size())};
}

Point OnFarOrBack(int along, int z, int y) {
  return {along, y, z};
}
Point OnSide(int along, int z, int x) {
  return {x, along, z};
}

struct Surface {
  const char* title;
  std::vector<Panel> panels;
};

std::vector<Surface> BuildSurfaces(const Plan& plan) {
  const int x0 = -plan.halfWidth, x1 = plan.halfWidth;
  const std::vector<Span> farSpans = {plan.farPicture}, none;
  const std::vector<int> xs = Lines({x0, x1}, farSpans, none);
  const std::vector<int> ys = Lines({kBackWall, plan.far}, plan.left, plan.right);
  const std::vector<int> xsBack(xs.rbegin(), xs.rend()), ysRight(ys.rbegin(), ys.rend());
  const Wall walls[] = {
      {{0, -1, 0}, {204, 194, 174}, xs, OnFarOrBack, plan.far},
      {{1, 0, 0}, {190, 180, 160}, ys, OnSide, x0},
      {{-1, 0, 0}, {182, 172, 152}, ysRight, OnSide, x1},
      {{0, 1, 0}, {170, 160, 142}, xsBack, OnFarOrBack, kBackWall},
  };
  std::vector<Surface> surfaces = {
      {"The far wall, facing the start; its picture in the middle", {}},
      {"The left wall", {}},
      {"The right wall", {}},
      {"The back wall, behind the start", {}},
      {"The floor", {}},
      {"The ceiling", {}},
  };
  AddWall(walls[0], farSpans, surfaces[0].panels);
  AddWall(walls[1], plan.left, surfaces[1].panels);
  AddWall(walls[2], plan.right, surfaces[2].panels);
  AddWall(walls[3], none, surfaces[3].panels);
  AddFloorAndCeiling(xs, ys, surfaces[4].panels, surfaces[5].panels);
  return surfaces;
}

std::string ModelText(const std::vector<Surface>& surfaces,
                      const std::vector<RoomPicture>& pictures, int originY) {
  std::string text =
      "// A room made by gyrovue-tool new-scene.\n"
      "// Corners relative to the place's position, 0 " +
      std::to_string(originY) +
      " 0 in the scene; z is up, the eye at 0,\n"
      "// the floor at " +
      std::to_string(kFloor) + ", the ceiling at " + std::to_string(kCeiling) +
      ". Each wall lists its corners top left, bottom left, bottom right,\n"
      "// top right as seen from inside, each with the normal pointing into the room.\n"
      "noshading\n"
      "zeroopaque\n";
  for (const Surface& surface : surfaces) {
    text += "// " + std::string(surface.title) + "\n";
    for (const Panel& p : surface.panels)
      text += PanelText(p, pictures, originY);
  }
  return text;
}

std::string SceneText(const Plan& plan, const TableUse& use, const std::string& modelFile,
                      int originY) {
  const double reach =
      std::hypot(static_cast<double>(plan.halfWidth),
                 static_cast<double>(std::max(plan.far - originY, originY - kBackWall)));
  const int range = static_cast<int>(std::ceil(reach)) + kRangeMargin;
  return "// A room made by gyrovue-tool new-scene: a start to edit.\n"
         "// The viewer starts at 0 0 0, looking along +y towards the far wall.\n"
         "fullscreenviewdeg 60\n"
         "shadingmethod 0\n"
         "// Keeps the viewer within the room's range, where the room is drawn.\n"
         "limittovisible\n"
         "objectstotal 1\n"
         "// The room is drawn while the viewer is within this distance of its position.\n"
         "objectvisiblerangeradius " +
         std::to_string(range) +
         "\n"
         "// Room for W walls, 2W + 2 corners, W + 1 normals and 2W + 2 corner-normal pairs;\n"
         "// " +
         modelFile + " has " + std::to_string(use.polygons) + " walls, " +
         std::to_string(use.positions) + " corners, " + std::to_string(use.normals) +
         " normals and " + std::to_string(use.pairs) +
         " pairs.\n"
         "objectwallstotal " +
         std::to_string(use.WallsTotal()) +
         "\n"
         "object " +
         modelFile + " 0 " + std::to_string(originY) + " 0\n";
}

}  // namespace

RoomText LayOutRoom(const std::vector<RoomPicture>& pictures, const std::string& modelFile) {
  const Plan plan = PlanRoom(pictures);
  const std::vector<Surface> surfaces = BuildSurfaces(plan);
  std::vector<Panel> all;
  for (const Surface& surface : surfaces)
    all.insert(all.end(), surface.panels.begin(), surface.panels.end());
  const TableUse use = CountTableUse(all);
  // The place stands in the middle of the room, so that its range reaches every corner.
  const int originY = (kBackWall + plan.far) / 2;
  return {SceneText(plan, use, modelFile, originY), ModelText(surfaces, pictures, originY),
          use.WallsTotal(), use.polygons};
}

}  // namespace gyrovue::tool
