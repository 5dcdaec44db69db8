/*
 * Keeps a list of caller-owned pointers with a parallel array of one-byte selection flags, and
 * answers the walking, measuring, drawing and selecting calls through which Fl_Browser_ works on
 * it. Index i of both arrays belongs to the same item, so an insertion, removal, move or swap has
 * to change the two together. Fl_Browser_ names items by pointer, so item_index turns a pointer
 * back into an index by linear search. Selecting and unselecting is reported through tell.
 */
#include "toolkit/daz_browser.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <cstdlib>
#include <cstring>

#include "toolkit/daz_widgets.h"

// Both arrays start null, which free and realloc accept, so the destructor and the first addItem
// need no special case for an empty list.
dazListBrowser::dazListBrowser(int x, int y, int w, int h, const char* label)
    : Fl_Browser_(x, y, w, h, label),
      itemArray(0),
      count(0),
      flags(0),
      defaultHeight(20),
      heightFn(0),
      widthFn(0),
      doubleClickFn(0),
      drawFn(0),
      textFn(0),
      selectionFn(0) {
  type(FL_MULTI_BROWSER);
  box(FL_BORDER_BOX);
  color(daz_off_color, daz_on_color);
  labelfont(daz_label_font);
  labelsize(daz_label_size);
  labelcolor(daz_label_color);
  textfont(daz_text_font);
  textsize(daz_text_size);
  textcolor(daz_text_color);
  scrollbar_size(15);
}

dazListBrowser::~dazListBrowser() {
  free(itemArray);
  free(flags);
}

void dazListBrowser::tell(void* item, int selected, int index) const {
  if (selectionFn) selectionFn(item, selected, index);
}

int dazListBrowser::items(void** src, int n) {
  if (!src || n < 1) {
    // This runs while the array is still whole, because the base class may walk the list through
    // item_next to see whether the item is displayed.
    for (int i = 0; i < count; i++) deleting(itemArray[i]);
    free(itemArray);
    free(flags);
    itemArray = 0;
    flags = 0;
    count = 0;
    new_list();
    redraw();
    return 1;
  }
  // Both blocks are obtained and filled before the old ones go, so a failed allocation changes
  // nothing and src may even be the array that items() returned.
  void** newItems = static_cast<void**>(malloc(sizeof(void*) * n));
  char* newFlags = static_cast<char*>(calloc(n, 1));
  if (!newItems || !newFlags) {
    free(newItems);
    free(newFlags);
    return -1;
  }
  memcpy(newItems, src, sizeof(void*) * n);
  free(itemArray);
  free(flags);
  itemArray = newItems;
  flags = newFlags;
  count = n;
  // Told after the arrays are exchanged, so a selection function that looks at the list sees the
  // new one.
  for (int i = 0; i < n; i++) tell(itemArray[i], 0, i);
  new_list();
  redraw();
  return 1;
}

// Compares pointers, not contents, and returns the first match. A pointer listed twice would
// resolve to its first place each time, so the pointers handed to items must differ for walking
// and selecting to work.
int dazListBrowser::item_index(void* item) const {
  if (!item) return -1;
  for (int i = 0; i < count; i++) {
    if (itemArray[i] == item) return i;
  }
  return -1;
}

int dazListBrowser::addItem(void* item) {
  if (!item) return -1;
  const int existing = item_index(item);
  if (existing >= 0) return existing;
  void** newItems = static_cast<void**>(realloc(itemArray, sizeof(void*) * (count + 1)));
  if (!newItems) return -1;
  // Stored at once, because realloc may have moved the block and released the old one even if
  // growing the flags then fails.
  itemArray = newItems;
  char* newFlags = static_cast<char*>(realloc(flags, count + 1));
  if (!newFlags) return -1;  // the item array only grew: the list is unchanged
  flags = newFlags;
  itemArray[count] = item;
  flags[count] = 0;
  count++;
  redraw();
  return count - 1;
}

int dazListBrowser::delItem(int i) {
  if (i < 0 || i >= count) return -1;
  // Has to come before the shift, while the base class can still find the item in its place.
  deleting(itemArray[i]);
  // With count 5 and i 1, three entries slide down from index 2; for the last item the length is
  // 0.
  memmove(itemArray + i, itemArray + i + 1, sizeof(void*) * (count - i - 1));
  memmove(flags + i, flags + i + 1, count - i - 1);
  count--;
  redraw();
  return count;
}

// The entries between the two places shift by one to fill the gap, and the flag travels with its
// item: moving 1 to 3 in A B C D gives A C D B, moving 3 to 1 gives A D B C.
void dazListBrowser::move(int from, int to) {
  if (from == to || from < 0 || to < 0 || from >= count || to >= count) return;
  void* item = itemArray[from];
  const char flag = flags[from];
  if (from < to) {
    memmove(itemArray + from, itemArray + from + 1, sizeof(void*) * (to - from));
    memmove(flags + from, flags + from + 1, to - from);
  } else {
    memmove(itemArray + to + 1, itemArray + to, sizeof(void*) * (from - to));
    memmove(flags + to + 1, flags + to, from - to);
  }
  itemArray[to] = item;
  flags[to] = flag;
  redraw();
}

void* dazListBrowser::item_first() const { return count > 0 ? itemArray[0] : 0; }

void* dazListBrowser::item_next(void* item) const {
  const int i = item_index(item);
  return (i >= 0 && i + 1 < count) ? itemArray[i + 1] : 0;
}

void* dazListBrowser::item_prev(void* item) const {
  const int i = item_index(item);
  return i > 0 ? itemArray[i - 1] : 0;
}

void* dazListBrowser::item_at(int index) const {
  return (index >= 0 && index < count) ? itemArray[index] : 0;
}

int dazListBrowser::item_height(void* item) const { return heightFn ? heightFn(item) : defaultHeight; }

int dazListBrowser::item_width(void* item) const {
  if (widthFn) return widthFn(item);
  if (textFn) {
    const char* text = textFn(item);
    // fl_width measures with the current font, so the font that item_draw uses is set first.
    fl_font(textfont(), textsize());
    return text ? (int)fl_width(text) : 0;
  }
  return w() - 5;
}

void dazListBrowser::item_draw(void* item, int X, int Y, int W, int H) const {
  // Centres the 10-pixel check box in the line: with H 20 it begins 5 pixels below Y.
  const int boxY = Y + (H - 10) / 2;
  fl_color(FL_BLACK);
  fl_rect(X + 3, boxY, 10, 10);
  if (item_selected(item)) fl_rectf(X + 5, boxY + 2, 6, 6, FL_RED);
  if (drawFn) {
    drawFn(item, X + 13, Y, W - 13, H);
    return;
  }
  const char* text = textFn ? textFn(item) : "item";
  if (!text) text = "";
  fl_font(textfont(), textsize());
  fl_color(active_r() ? textcolor() : fl_inactive(textcolor()));
  // fl_draw takes the baseline as y: a text size of 14 puts it at Y + 2 + 14, whatever H is.
  fl_draw(text, X + 16, Y + (textsize() - 10) / 2 + textsize());
}

void dazListBrowser::item_swap(void* a, void* b) {
  const int i = item_index(a);
  const int j = item_index(b);
  if (i < 0 || j < 0) return;
  itemArray[i] = b;
  itemArray[j] = a;
  const char f = flags[i];
  flags[i] = flags[j];
  flags[j] = f;
}

int dazListBrowser::full_width() const {
  int widest = 0;
  for (int i = 0; i < count; i++) {
    const int iw = item_width(itemArray[i]);
    if (iw > widest) widest = iw;
  }
  return widest;
}

int dazListBrowser::full_height() const {
  int total = 0;
  for (int i = 0; i < count; i++) total += item_height(itemArray[i]);
  return total;
}

int dazListBrowser::incr_height() const { return count > 0 ? item_height(itemArray[0]) : defaultHeight; }

void dazListBrowser::item_select(void* item, int v) {
  const int i = item_index(item);
  if (i < 0) return;
  flags[i] = v ? 1 : 0;
  tell(item, flags[i], i);
}

int dazListBrowser::item_selected(void* item) const {
  const int i = item_index(item);
  return i >= 0 ? flags[i] : 0;
}

int dazListBrowser::select(void* item, int v, int callbacks) {
  const int i = item_index(item);
  if (i < 0) return 0;
  // The flag is written before the base class is called. In multi mode the base class then finds
  // the item already in the wanted state and does not go through item_select, so the selection
  // function is told once.
  flags[i] = v ? 1 : 0;
  tell(item, flags[i], i);
  return Fl_Browser_::select(item, v, callbacks);
}

void dazListBrowser::check_none() {
  deselect();
  // Reports each item as unselected, even one that already was.
  for (int i = 0; i < count; i++) {
    flags[i] = 0;
    tell(itemArray[i], 0, i);
  }
  redraw();
}

void* dazListBrowser::selection() const {
  for (int i = 0; i < count; i++) {
    if (flags[i]) return itemArray[i];
  }
  return 0;
}

int dazListBrowser::applyOnSelection(int (*fn)(void* item), bool reverse) {
  if (!fn || count < 1) return -1;
  for (int k = 0; k < count; k++) {
    const int i = reverse ? count - 1 - k : k;
    if (i >= count) continue;  // fn may have shortened the list
    if (flags[i] && fn(itemArray[i]) < 0) return -1;
  }
  return 1;
}

void dazListBrowser::double_click(void* item) {
  if (doubleClickFn) doubleClickFn(item);
}

int dazListBrowser::handle(int event) {
  // A repeated left click left of the scroll bar strip is used up here when something is selected,
  // so the base class does not treat it as another selecting click. The item passed on is the
  // first flagged one in list order, not one looked up from the mouse position.
  if (event == FL_PUSH && Fl::event_clicks() && Fl::event_button() == FL_LEFT_MOUSE && count > 0 &&
      Fl::event_x() < x() + w() - scrollbar_size()) {
    void* selected = selection();
    if (selected) {
      double_click(selected);
      return 1;
    }
  }
  return Fl_Browser_::handle(event);
}
