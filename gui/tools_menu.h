// The top bar's tools menu: exports of the shown scene, appending a model to
// it, saving the work as a script that runs its computations when opened,
// and the scene transformation dialog (rotation, scale, translation, mirrors
// and axis swap of the shown scene or of every scene, elements too).
#pragma once

class Fl_Widget;
class bq_dialog;
class dazButton;
class dazCheckButton;
class dazFloatField;
class dazMenuButton;
struct Fl_Menu_Item;

extern Fl_Menu_Item tools_menu[];

// The menu button at (x, y), 60 wide and h high.
dazMenuButton* bqToolsMenu(int x, int y, int h);
// The menu's actions, by the item's code.
void tools_dis_callback(Fl_Widget* widget, void* code);
// Opens the transformation dialog with its fields at rest.
void bqTransformDialog();
// 200 pick the new origin, 57 help, 62 Apply.
void transf_dis_callback(Fl_Widget* widget, void* code);

extern bq_dialog* transDiag;
extern dazFloatField* rot_z;
extern dazFloatField* scal_f;
extern dazFloatField* trans_x;
extern dazFloatField* trans_y;
extern dazFloatField* trans_z;
extern dazButton* get_pt;
extern dazCheckButton* mir_x;
extern dazCheckButton* mir_y;
extern dazCheckButton* rev_yz;
extern dazCheckButton* to_elems;
extern dazCheckButton* to_all;
