// Focus points that aim a scene's depth of field along its own path, a little ahead of the camera.
#pragma once
#include "canvas/journey.h"

// The point of the path's centre line `ahead` units beyond the scene depth `depth` (the camera's z in
// the scene's own frame), held at the far end z = -length and unbounded on the near side; y is 0.
Vec3 path_point_ahead(const PathSpec& path, double depth, double ahead);
