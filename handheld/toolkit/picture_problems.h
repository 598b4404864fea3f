// Pictures found missing or damaged while a window paints. A paint must never open a message box (the box would
// run a modal loop inside WM_PAINT and paint again), so each problem is queued, once per picture and process,
// and the owner of the notice window shows the queue in one box from the message posted to it.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/types.h"
#include "platform/user/user_types.h"

// Queues `picture` (a file path or "bitmap resource N") unless it was reported before in this process. The first
// problem queued after the queue was taken posts the notice message, when one is set.
void ReportPictureProblem(const std::u16string& picture);
// The problems queued since the last take, in the order reported.
std::vector<std::u16string> TakePictureProblems();
// The window and message that hear of new problems; a null window posts nothing.
void SetPictureProblemNotice(HWND window, UINT message);
// Forgets every problem and the notice (tests).
void ResetPictureProblems();
