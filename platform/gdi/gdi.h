// The GDI umbrella header: everything drawing code of the system includes.
//
// Deliberately not reproduced (each header says more): mapping modes other than MM_TEXT and world transforms;
// palettes (every DC is true colour; BITSPIXEL reports the configured depth but pixels keep 24-bit colour);
// stretch modes other than nearest pixel; pen end caps and joins other than round; lfWidth and lfOrientation;
// kerning. Every GDI call is serialised by one process-wide lock.
#pragma once

#include "platform/gdi/bitmaps.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/gdi_types.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/pictures.h"
#include "platform/gdi/rects.h"
#include "platform/gdi/regions.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/text.h"
