// dazListBrowser: a checkable list over an array of the caller's item
// pointers (the items stay the caller's), with optional functions for each
// item's text, size and drawing, a double-click function and a function told
// of every selection change.
#pragma once

#include <FL/Fl_Browser_.H>

typedef int (*daz_item_size_fn)(void* item);
typedef void (*daz_item_fn)(void* item);
typedef void (*daz_item_draw_fn)(void* item, int x, int y, int w, int h);
typedef const char* (*daz_item_text_fn)(void* item);
typedef void (*daz_item_selection_fn)(void* item, int selected, int index);

class dazListBrowser : public Fl_Browser_ {
 public:
  dazListBrowser(int x, int y, int w, int h, const char* label = 0);
  ~dazListBrowser() override;
  int handle(int event) override;

  // Replaces the items by a copy of the n pointers, all unselected; null or
  // n < 1 empties the list. 1, or -1 when memory runs out (list unchanged).
  int items(void** items, int n);
  void** items() const { return itemArray; }
  int nb_items() const { return count; }
  // The item's index; an item already listed is not added twice; -1 for null
  // or when memory runs out.
  int addItem(void* item);
  // The new count, or -1 for an index outside the list.
  int delItem(int i);
  void move(int from, int to);
  int item_index(void* item) const;
  // Sets the item's flag and tells the selection change function, then FLTK's
  // selection.
  int select(void* item, int v = 1, int callbacks = 0);
  void check_none();
  // The first selected item in list order, null if none.
  void* selection() const;
  // Calls fn on each selected item (from the last when reverse); a negative
  // answer stops with -1; -1 without items or function; else 1.
  int applyOnSelection(int (*fn)(void* item), bool reverse);
  virtual void double_click(void* item);

  void* item_first() const override;
  void* item_next(void* item) const override;
  void* item_prev(void* item) const override;
  int item_height(void* item) const override;
  int item_width(void* item) const override;
  void item_draw(void* item, int x, int y, int w, int h) const override;
  void item_swap(void* a, void* b) override;
  void* item_at(int index) const override;
  int full_width() const override;
  int full_height() const override;
  int incr_height() const override;
  void item_select(void* item, int v = 1) override;
  int item_selected(void* item) const override;

  void** itemArray;
  int count;
  char* flags;
  int defaultHeight;
  daz_item_size_fn heightFn;
  daz_item_size_fn widthFn;
  daz_item_fn doubleClickFn;
  daz_item_draw_fn drawFn;
  daz_item_text_fn textFn;
  daz_item_selection_fn selectionFn;

 private:
  void tell(void* item, int selected, int index) const;
};
