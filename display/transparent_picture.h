// A picture drawn with one colour left transparent: its colour image and its mask. The stretched draw of the
// handheld's skinned buttons relies on it; the display engine's TransparentBitmap builds and owns one.
#pragma once

#include "platform/gdi/gdi_types.h"

// The colour image has every transparent pixel black; the monochrome mask has 1 where the image is opaque and 0
// where it is transparent. Both are the size width x height. The holder owns neither bitmap here: whoever builds
// the picture deletes them.
struct TransparentPicture {
  HBITMAP colour = nullptr;
  HBITMAP mask = nullptr;
  int width = 0;
  int height = 0;
};
