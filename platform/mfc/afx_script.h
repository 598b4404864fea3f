// What the desktop programs add to the script driver: conditions on their top-level windows and the commands that
// act on windows and controls by title and id. AfxWinMain registers them for every program; tests register them on
// their own driver.
//
//   window TITLE          (condition) a visible top-level window has exactly this title
//   gone TITLE            (condition) none has
//   activate TITLE        that window comes to the front and becomes active, as a click on it makes it
//   select #ID TEXT       list box or combo box of the active window: the first item whose text begins with TEXT is
//                         clicked (a combo box is dropped by a click on its button first), so the control sends the
//                         notifications a user's click sends
//   select #ID A>B>C      tree view: each level down to B is expanded by a click on its button when it is not
//                         (TVN_ITEMEXPANDING lets the program fill it), then C is clicked and so selected
//   expect #ID TEXT       the control's text (a list box: its selected item's) begins with TEXT, else the script fails
//   quit                  WM_CLOSE is posted to the application's main window
#pragma once

namespace platform {
class ScriptDriver;
}

void AfxRegisterScriptCommands(platform::ScriptDriver& driver);
