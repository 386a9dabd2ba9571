"""The bundled sample scene, samples/gallery/, and the checks of what it holds.

The scene is one long hall, 400 wide, 1400 long and 160 high, seen from inside: an entrance
in brick, a wood-panelled picture gallery with an alcove behind an iron gate, and a tiled
garden room under a painted sky. The hall is convex, so a painter's sort without a depth
buffer draws it right from anywhere inside; the alcove is exactly as deep as its opening is
wide and shows only through the gate, which keeps its polygons sorted behind the gate.

Only the place holding the viewer is drawn, so each of the three places carries the whole
hall (in its own model coordinates): walking from one place into the next changes nothing on
screen. Their visible ranges overlap along the whole walk. A stroke place lies behind the
far wall, off the walk.

Modules: layout (the hall's measures, places and ranges), views (named viewpoints), canvas and
packing (painting helpers, 5-6-5 colours), materials and pictures (the textures), pcx, xpc,
jpeg and png (each file kind's writer and reader), hall (the polygons), model_file, stroke_file
and scene_file (the text files), generate (writes the folder), checks, preview, cli.
"""
