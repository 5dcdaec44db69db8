#include "toolkit/daz_clean.h"

#include "toolkit/daz_draw.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_glview.h"
#include "toolkit/daz_help.h"
#include "toolkit/daz_image.h"
#include "toolkit/daz_message.h"
#include "toolkit/daz_window.h"

// The toolkit is released in this order, each step by the module that owns it:
//  1. the main window of the window interface stops handling events;
//  2. the idle records are unregistered and freed;
//  3. the drawing and GL-extension resources are released;
//  4. every GL view and the current one are forgotten;
//  5. the images, the cursors and the widget fast-access table are released;
//  6. every window of the window registry is deleted, from the last slot to the first;
//  7. the main window, the help window and the message window are forgotten
//     (rebuilt on their next use).
void daz_clean() {
  daz_windows_stop_events();
  daz_idle_clean();
  daz_drawing_clean();
  daz_glext_clean();
  daz_glview_clean();
  daz_image_clean();
  daz_cursor_clean();
  daz_widget_fast_access_clean();
  daz_windows_delete_all();
  daz_help_clean();
  daz_message_clean();
}
