"""The hall's measures, its places and their ranges, in world units (about 2 cm each; the eye is
at z = 0, 80 above the floor)."""

FLOOR, CEIL = -80, 80
X0, X1 = -200, 200          # side walls
Y0, Y1 = -100, 1300         # back wall (behind the start) and far wall
SLOT = 100                  # panel width along every wall, tile size of floor and ceiling
SECTION_A = (Y0, 500)       # entrance
SECTION_B = (500, 900)      # gallery
SECTION_C = (900, Y1)       # garden room
ALCOVE = (600, 700)         # y range of the alcove in the right wall, in the gallery
ALCOVE_DEPTH = 100          # equal to its width
RANGE = 330.0
PLACES = [("entrance.mdl", (0, 150, 0)), ("gallery.mdl", (0, 600, 0)), ("garden.mdl", (0, 1050, 0))]
STROKE_PLACE = ("compass.stk", (0, 1600, 0), 250.0)
FIELD_OF_VIEW = 60.0
START = (0.0, 0.0, 0.0)     # the viewer's start; it looks along +y
KEY_STEP = 10.0             # the up arrow moves this far
KEY_TURN = 3.0              # the left arrow turns this far (the right arrow the other way)

# Picture panels: texture size and the picture's area inside it (texels).
PIC_W, PIC_H = 128, 192
PIC_AREA = (20, 36, 108, 132)   # left, top, right, bottom
