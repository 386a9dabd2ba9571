"""Benchmark scenes: rooms that look like what users build, for timing the viewer against other
renderers on the same polygons.

Real scenes tile their textures over floors and walls and put one file on hundreds of walls, and
they stand things in front of their walls (pillars, partitions, hung pictures), so a pixel is
painted about two and a half times. The scenes here do the same:

  room-N        a hall seen from inside, about N textured quads (tessellation gives the count),
                8 textures of 256 x 256, coordinates tiling up to twice the texture size
  room-N-inside the same room with every quad's coordinates inside its texture
  hall-10000    an exhibition hall of about 10,000 walls: booths, pillars, a tiled floor
  corridor      1,000 places 200 units apart along one corridor, for walking through

Modules: textures (the eight pictures and their files), surfaces (tessellated rectangles and
their texture coordinates), room, hall and corridor (the scenes' polygons), view (the viewer's
start camera and the overdraw it sees), writer (scene and model files), cli. The file writers
are the sample scene's (scripts/gallery).
"""
