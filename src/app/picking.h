// Pointing at the named rectangles of the current object's textures. The rectangles' screen
// corners are the ones its last drawing computed.
#pragma once

#include "imaging/pixmap/pixmap_store.h"

namespace gyrovue::app {

// The first image, in ID order, that was drawn and whose rectangle holds the client point (x, y)
// strictly inside: c0.x < x < c2.x and c0.y < y < c1.y. A rectangle with a corner behind the
// viewer has no screen place and is never hit. 0 for none, also without a store.
imaging::ImageId PickRectangle(const imaging::PixmapStore* store, int x, int y);

// Whether image `id` is one PickRectangle could answer for the point (x, y) now: registered,
// drawn, with a rectangle in front of the viewer that holds the point. What a hover picked may
// have gone since (the object unloaded, the view moved), so a launch checks again.
bool StillPicked(const imaging::PixmapStore* store, imaging::ImageId id, int x, int y);

}  // namespace gyrovue::app
