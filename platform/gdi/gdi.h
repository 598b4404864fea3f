// The GDI umbrella header: everything drawing code of the system includes.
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
