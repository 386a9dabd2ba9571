"""The viewer's start view of a scene, as its projector sets it up, and the overdraw seen from
it: the area of every quad the viewer would draw, projected and clipped to the frame, over the
frame's area. (The peer renderer counts the real fragments; this is the generator's own check.)"""

import math

NEAR = 10.0
# The viewer converts degrees with this value of pi; kept so the two views agree.
PI = 3.14159


class StartView:
    """Standing at `position` looking along +y turned by `heading` degrees, z up."""

    def __init__(self, fov_degrees, width=480, height=360, position=(0.0, 0.0, 0.0), heading=0.0):
        a = math.radians(heading)
        self.right = (math.cos(a), math.sin(a), 0.0)
        self.up = (0.0, 0.0, 1.0)
        self.forward = (-math.sin(a), math.cos(a), 0.0)
        self.position = position
        self.width, self.height = width, height
        self.cx, self.cy = width // 2, height // 2
        self.focal = (width // 2 - 1) / math.tan(fov_degrees / 2.0 * PI / 180.0)

    def faces_viewer(self, quad):
        """The viewer's culling rule: drawn when a corner's normal points at the viewer's
        position (or along it)."""
        p = self.position
        return any(sum((p[i] - pos[i]) * nrm[i] for i in range(3)) >= 0
                   for pos, nrm, _ in quad["corners"])

    def to_view(self, pos):
        d = [pos[i] - self.position[i] for i in range(3)]

        def dot(axis):
            return sum(d[i] * axis[i] for i in range(3))
        return dot(self.right), dot(self.up), dot(self.forward) + NEAR

    def screen_polygon(self, quad):
        """The quad's outline in pixels after clipping at the window plane and the frame."""
        pts = clip(
            [self.to_view(pos) for pos, _, _ in quad["corners"]], lambda p: p[2] - NEAR)
        flat = [(self.cx + self.focal * x / z, self.cy - self.focal * y / z) for x, y, z in pts]
        for edge in (lambda p: p[0], lambda p: self.width - p[0], lambda p: p[1],
                     lambda p: self.height - p[1]):
            flat = clip(flat, edge)
        return flat

    def overdraw(self, quads):
        drawn = [q for q in quads if self.faces_viewer(q)]
        area = sum(polygon_area(self.screen_polygon(q)) for q in drawn)
        return area / (self.width * self.height), len(drawn)


def clip(points, distance):
    """Sutherland-Hodgman against one plane: keeps where distance(p) >= 0."""
    out = []
    for i, a in enumerate(points):
        b = points[(i + 1) % len(points)]
        da, db = distance(a), distance(b)
        if da >= 0:
            out.append(a)
        if (da >= 0) != (db >= 0):
            t = da / (da - db)
            out.append(tuple(a[k] + (b[k] - a[k]) * t for k in range(len(a))))
    return out


def polygon_area(points):
    n = len(points)
    if n < 3:
        return 0.0
    twice = sum(points[i][0] * points[(i + 1) % n][1] - points[(i + 1) % n][0] * points[i][1]
                for i in range(n))
    return abs(twice) / 2.0
