// The MFC subset in one include: the object model, strings and times, locks, GDI wrappers, windows and message
// maps, the application, dialogs, frames, views, the static splitter, the rectangle tracker, the control wrappers
// and the tool tip.
#pragma once

#include "platform/mfc/afx_app.h"
#include "platform/mfc/afx_controls.h"
#include "platform/mfc/afx_dialog.h"
#include "platform/mfc/afx_frame.h"
#include "platform/mfc/afx_gdi.h"
#include "platform/mfc/afx_msgmap.h"
#include "platform/mfc/afx_object.h"
#include "platform/mfc/afx_string.h"
#include "platform/mfc/afx_sync.h"
#include "platform/mfc/afx_time.h"
#include "platform/mfc/afx_tooltip.h"
#include "platform/mfc/afx_tracker.h"
#include "platform/mfc/afx_types.h"
#include "platform/mfc/afx_view.h"
#include "platform/mfc/afx_wnd.h"
