// The scene list of the main window: one row per loaded scene with a title
// band and a thumbnail, the shown scene highlighted; a double click shows a
// scene, a right click opens the "Scene actions" menu (remove, remove the
// selected ones, properties), and the scene properties dialog edits units,
// site properties and daylight saving.
#pragma once

#include "gui/dialog_base.h"

class Fl_Date_Input;
class Groupe;
class dazFloatField;
class dazIntField;
class dazMenuButton;
struct Fl_Menu_Item;
struct Glyphe;

class bq_groupe_browser : public bq_glyphe_browser {
 public:
  bq_groupe_browser(int x, int y, int w, int h, const char* label = 0);
  ~bq_groupe_browser() override;

  int handle(int event) override;
  // Shows the row's scene in the view.
  void double_click(void* item) override;
  // Rebuilt from the registry, scrolled to the top, nothing selected.
  void update();

  int titleH;  // height of a row's title band
  int thumbH;  // height of its thumbnail

 protected:
  int item_height(void* item) const override;
  int item_width(void* item) const override;
  void item_draw(void* item, int x, int y, int w, int h) const override;
};

// The scene list of the main window (made with it).
extern bq_groupe_browser* groupeListe;
// The hidden "Scene actions" menu and the scene it was opened on (only while
// it is up).
extern dazMenuButton* groupes_m;
extern Groupe* _cur_grp;
extern Fl_Menu_Item groupes_menu[];
// The scene properties dialog (built on first use) and its fields.
extern bq_dialog* groupe_diag;
extern dazFloatField* units;
extern dazFloatField* g_lat;
extern dazFloatField* g_long;
extern dazFloatField* g_alt;
extern dazFloatField* g_hindrance_sunrise;
extern dazFloatField* g_hindrance_sunset;
extern dazIntField* g_gmt_offset;
extern Fl_Date_Input* dls_start;
extern Fl_Date_Input* dls_end;

// (Re)makes the thumbnail of a scene entry in the view's GL context.
void bqSetGlypheVignette(Glyphe* g);
// Removes one scene after offering to save it: 1 removed, 0 kept (the user
// cancelled or the save failed), -1 when the whole batch should stop.
int remove_groupe(Groupe* scene);
// 59 remove, 2000 remove the selected scenes, 55 properties.
void groupes_menu_cb(Fl_Widget* w, void* code);
// 61 cancel, 62 apply, 58 the model's summary, 57 help.
void groupe_props_diag_cb(Fl_Widget* w, void* code);
// Opens the properties dialog on a scene.
void bqGroupePropsDialog(Groupe* scene);
