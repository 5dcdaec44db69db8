#include "gui/toolbars.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_GIF_Image.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/fl_draw.H>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "core/locale.h"
#include "gui/main_actions.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_widgets.h"

bqToolBarItem tools_1[] = {
    {"lsk_tb_open_1", "lsk_tb_open_2", topbar_dis_callback, 50, 'o', false},
    {"lsk_tb_save_1", "lsk_tb_save_2", topbar_dis_callback, 51, 's', false},
    {"lsk_tb_close_1", "lsk_tb_close_2", topbar_dis_callback, 52, 0, true},
    {"lsk_tb_prefs_1", "lsk_tb_prefs_2", topbar_dis_callback, 56, 't', false},
    {nullptr, nullptr, nullptr, 0, 0, false}};
bqToolBarItem tools_1_1[] = {{"", "", nullptr, 0, 0, true},
                             {"lsk_tb_view_1", "lsk_tb_view_2", topbar_dis_callback, 123, 'v', false},
                             {nullptr, nullptr, nullptr, 0, 0, false}};
bqToolBarItem tools_2[] = {{"lsk_tb_define_1", "lsk_tb_define_2", topbar_dis_callback, 121, 'e', false},
                           {"lsk_tb_ana_1", "lsk_tb_ana_2", topbar_dis_callback, 122, 'a', false},
                           {nullptr, nullptr, nullptr, 0, 0, false}};
bqToolBarItem tools_3[] = {{"lsk_tb_help_1", "lsk_tb_help_2", topbar_dis_callback, 57, 'h', false},
                           {"lsk_tb_about_1", "lsk_tb_about_2", topbar_dis_callback, 58, 0, true},
                           {"lsk_tb_exit_1", "lsk_tb_exit_2", topbar_dis_callback, 54, 'q', false},
                           {nullptr, nullptr, nullptr, 0, 0, false}};

namespace {

struct IconRow {
  int id;
  Fl_Image* images[4];
  const char* stem;
};

IconRow bq_icons_list[] = {
    {50, {}, "open"},      {51, {}, "save"},        {52, {}, "close"},     {56, {}, "prefs"},
    {53, {}, "tools"},     {123, {}, "view"},       {121, {}, "define"},   {122, {}, "analyse"},
    {57, {}, "help"},      {58, {}, "about"},       {54, {}, "exit"},      {71, {}, "execute"},
    {72, {}, "stop"},      {73, {}, "create"},      {59, {}, "delete"},    {55, {}, "info"},
    {70, {}, "action"},    {65, {}, "lecture"},     {63, {}, "camera"},    {68, {}, "video"},
    {61, {}, "non"},       {64, {}, "see"},         {74, {}, "seeplus"},   {66, {}, "export"},
    {203, {}, "bas"},      {202, {}, "haut"},       {60, {}, "menu"},      {67, {}, "plus"},
    {100, {}, "para"},     {101, {}, "persp"},      {102, {}, "ster"},     {103, {}, "ster"},
    {104, {}, "ster"},     {105, {}, "ster"},       {106, {}, "stersol"},  {130, {}, "pis"},
    {131, {}, "poly"},     {132, {}, "surface"},    {160, {}, "gaba"},     {161, {}, "arbre"},
    {165, {}, "arbrecyl"}, {163, {}, "arbrecon"},   {164, {}, "arbresph"}, {162, {}, "volume"},
    {10001, {}, "zin"},    {10002, {}, "zout"},     {10003, {}, "zshift"}, {10004, {}, "reset"},
    {20004, {}, "digger"}, {20005, {}, "bq_icon"},  {152, {}, "done"},     {150, {}, "afaire"},
    {151, {}, "stopped"},  {0, {}, nullptr}};

// A separator bar after an entry.
void separatorBox(int x, int y, int w, int h) {
  Fl_Box* bar = new Fl_Box(x, y, w, h);
  bar->box(FL_BORDER_FRAME);
  bar->color(52);
}

}  // namespace

Fl_Image* find_load_icone_file(const char* stem, short variant) {
  static char relative[300];
  snprintf(relative, sizeof relative, "Annexes/icones/%s%i.gif", stem, variant);
  const char* path = daz_get_app_file(relative);
  if (path && access(path, R_OK) == 0) return new Fl_GIF_Image(path);
  snprintf(relative, sizeof relative, "Annexes/icones/%s%i.png", stem, variant);
  path = daz_get_app_file(relative);
  if (path && access(path, R_OK) == 0) return new Fl_PNG_Image(path);
  return nullptr;
}

Fl_Image* getIcone(int id, short variant) {
  if (variant < 1 || variant > 4) return nullptr;
  for (IconRow* row = bq_icons_list; row->id; row++) {
    if (row->id != id) continue;
    Fl_Image*& slot = row->images[variant - 1];
    if (!slot) slot = find_load_icone_file(row->stem, variant);
    return slot;
  }
  return nullptr;
}

void bqCleanIcones() {
  for (IconRow* row = bq_icons_list; row->id; row++) {
    for (Fl_Image*& image : row->images) {
      delete image;
      image = nullptr;
    }
  }
}

Fl_Widget* bqCreerToolBar(const bqToolBarItem items[], int x, int y, int w, int h, int space, bool vertical) {
  if (!items || !items[0].labelKey) return nullptr;
  int bw = w, bh = h;
  for (const bqToolBarItem* it = items; it->labelKey; it++) {
    if (Fl_Image* icon = it->callback ? getIcone((int)it->code, 1) : nullptr) {
      bw = std::max(bw, icon->w());
      bh = std::max(bh, icon->h());
    }
  }
  int dx = (w - bw) / 2, dy = (h - bh) / 2;
  fl_font(daz_label_font, daz_label_size);
  int cx = x, cy = y;
  Fl_Widget* last = nullptr;
  for (const bqToolBarItem* it = items; it->labelKey; it++) {
    int itemW = bw, itemH = bh;
    if (it->callback) {
      const char* text = getLS(it->labelKey, true);
      int width = bw;
      bool withText = text && text[0];
      if (withText && it->labelKey[0] != '@' && text[1]) width = (int)fl_width(text) + 14;
      dazButton* button = new dazButton(cx + dx, cy + dy, width, bh);
      if (withText) button->copy_label(text);
      if (Fl_Image* icon = getIcone((int)it->code, 1)) {
        button->image(icon);
        button->on_image(getIcone((int)it->code, 2));
        button->push_image(getIcone((int)it->code, 3));
        button->deimage(getIcone((int)it->code, 4));
      }
      if (it->tooltipKey) button->tooltip(getLS(it->tooltipKey, true));
      if (it->shortcut) button->shortcut(FL_COMMAND | it->shortcut);
      button->callback(it->callback, (void*)it->code);
      last = button;
      itemW = button->w();
      itemH = button->h();
    } else {
      Fl_Box* spacer = new Fl_Box(cx, cy, 1, 1);
      spacer->box(FL_NO_BOX);
      last = spacer;
      itemW = itemH = 1;
    }
    if (vertical) {
      cy = last->y() + itemH + space;
      if (it->separator) {
        separatorBox(cx, cy, bw, 4);
        cy += space + 4;
      }
    } else {
      cx = last->x() + itemW + space;
      if (it->separator) {
        separatorBox(cx, cy, 4, bh);
        cx += space + 4;
      }
    }
  }
  return last;
}

// The tools menu and the projection menu take their places in this row when
// they are built; their gaps are kept so the row keeps its final layout.
Fl_Group* make_topbar(int y, int w, int h) {
  int font = daz_label_font, size = daz_label_size, colour = daz_label_color;
  daz_label_font = 1;
  daz_label_size = 11;
  daz_label_color = 0x00007800;
  Fl_Group* bar = new Fl_Group(1, y, w - 2, h);
  bar->box(FL_BORDER_FRAME);
  bar->color(39);
  new Fl_Box(0, y, 1, 1);
  int y2 = y + 4, h2 = h - 8;
  Fl_Widget* last = bqCreerToolBar(tools_1, 6, y2, 32, h2, 3, false);
  int toolsMenuX = last->x() + last->w() + 5;
  const int kToolsMenuWidth = 32;
  last = bqCreerToolBar(tools_1_1, toolsMenuX + kToolsMenuWidth, y2, 32, h2, 3, false);
  const int kProjectionMenuWidth = 16;
  int menuRight = last->x() + last->w() - 1 + kProjectionMenuWidth;
  last = bqCreerToolBar(tools_2, menuRight + 5, y2, 32, h2, 3, false);
  Fl_Box* gap = new Fl_Box(last->x() + last->w() + 5, y2, 50, h2);
  gap->box(FL_BORDER_FRAME);
  gap->color(50);
  bqCreerToolBar(tools_3, gap->x() + gap->w() + 5, y2, 32, h2, 3, false);
  bar->resizable(nullptr);
  bar->end();
  daz_label_font = font;
  daz_label_size = size;
  daz_label_color = colour;
  return bar;
}

void topbar_dis_callback(Fl_Widget* w, void* code) { bqMainMenuAction((int)(long)code); }
