/*
 * Turns a list of menu descriptions into a GTK menu bar, one top-level menu per description, in
 * list order. The role picks the filler: three roles get fixed entries whose callbacks come from
 * the actions, while a submenu brings its own labels, callbacks and keys. Each filler appends
 * through the same item helper, which ties a callback to the item's "activate" signal. Shortcuts
 * are either only drawn beside the label or bound in the accelerator group, and bound keys work
 * only in a window that has this group attached.
 */
#include "menu_bar.h"

#include <utility>

namespace app::gtk {

namespace {

void onActivate(GtkMenuItem* /*item*/, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }

// The signal handler owns a heap copy of the action, and GLib deletes it when the handler goes
// away with the item, so callers need not keep theirs alive.
GtkWidget* addItem(GtkWidget* menu, const std::string& label, std::function<void()> action) {
  GtkWidget* item = gtk_menu_item_new_with_label(label.c_str());
  g_signal_connect_data(
      item, "activate", G_CALLBACK(onActivate), new std::function<void()>(std::move(action)),
      [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }, GConnectFlags{});
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

// Shows a shortcut beside the label without taking the key from the page.
void showShortcut(GtkWidget* item, guint key, GdkModifierType mods) {
  gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), key, mods);
}

// The accelerator activates the item itself, so the key runs the same action as a click.
void bindShortcut(GtkWidget* item, GtkAccelGroup* group, guint key, GdkModifierType mods) {
  gtk_widget_add_accelerator(item, "activate", group, key, mods, GTK_ACCEL_VISIBLE);
}

GtkWidget* addMenu(GtkWidget* bar, const std::string& label) {
  GtkWidget* top = gtk_menu_item_new_with_label(label.c_str());
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  return menu;
}

void addSeparator(GtkWidget* menu) {
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
}

void fillApplicationMenu(GtkWidget* menu, const MenuActions& actions) {
  addItem(menu, "About " + actions.appName, actions.about);
  addSeparator(menu);
  addItem(menu, "Quit " + actions.appName, actions.quit);
}

void fillEditMenu(GtkWidget* menu, const MenuActions& actions) {
  struct Entry {
    const char* label;
    const char* command;
    guint key;
    GdkModifierType mods;
  };
  const auto ctrl = GDK_CONTROL_MASK;
  const auto shiftCtrl = static_cast<GdkModifierType>(GDK_SHIFT_MASK | GDK_CONTROL_MASK);
  const Entry entries[] = {
      {"Undo", "Undo", GDK_KEY_z, ctrl},
      {"Redo", "Redo", GDK_KEY_z, shiftCtrl},
      {nullptr, nullptr, 0, {}},
      {"Cut", "Cut", GDK_KEY_x, ctrl},
      {"Copy", "Copy", GDK_KEY_c, ctrl},
      {"Paste", "Paste", GDK_KEY_v, ctrl},
      {"Paste and Match Style", "PasteAsPlainText", 0, {}},
      {"Delete", "Delete", GDK_KEY_Delete, GdkModifierType{}},
      {"Select All", "SelectAll", GDK_KEY_a, ctrl},
  };
  // A null label marks a separator, and key 0 an entry without a shortcut, such as Paste and Match
  // Style.
  for (const auto& entry : entries) {
    if (entry.label == nullptr) {
      addSeparator(menu);
      continue;
    }
    // The lambda outlives this function, so it copies the callback; the command pointer stays
    // valid because it points to a string literal.
    GtkWidget* item =
        addItem(menu, entry.label, [edit = actions.edit, command = entry.command] { edit(command); });
    if (entry.key != 0) showShortcut(item, entry.key, entry.mods);
  }
}

void fillWindowMenu(GtkWidget* menu, const MenuActions& actions, GtkAccelGroup* group) {
  addItem(menu, "Minimize", actions.minimize);
  addItem(menu, "Zoom", actions.zoom);
  addSeparator(menu);
  bindShortcut(addItem(menu, "Full Screen", actions.fullScreen), group, GDK_KEY_F11, GdkModifierType{});
}

void fillSubmenu(GtkWidget* menu, const Menu& description, GtkAccelGroup* group) {
  for (const auto& text : description.items) {
    // An item without a callback gets one that does nothing, since calling an empty std::function
    // would throw from inside a GTK signal.
    GtkWidget* item = addItem(
        menu, text.label, text.click ? text.click : [] {});
    // An empty name gives 0 and an unknown one GDK_KEY_VoidSymbol; both leave the item without a
    // shortcut. Key "q" with cmdOrCtrl set binds Ctrl+Q, without it plain Q.
    const guint key = text.accelerator.key.empty() ? 0 : gdk_keyval_from_name(text.accelerator.key.c_str());
    if (key != 0 && key != GDK_KEY_VoidSymbol) {
      bindShortcut(item, group, key, text.accelerator.cmdOrCtrl ? GDK_CONTROL_MASK : GdkModifierType{});
    }
  }
}

}  // namespace

// The bar comes back with a floating reference, for the container it is added to, and its widgets
// are not yet shown.
GtkWidget* buildMenuBar(const std::vector<Menu>& menus, const MenuActions& actions,
                        GtkAccelGroup* accelGroup) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& description : menus) {
    switch (description.role) {
      case Menu::Role::kApplication:
        fillApplicationMenu(addMenu(bar, actions.appName), actions);
        break;
      case Menu::Role::kEdit:
        fillEditMenu(addMenu(bar, "Edit"), actions);
        break;
      case Menu::Role::kWindow:
        fillWindowMenu(addMenu(bar, "Window"), actions, accelGroup);
        break;
      case Menu::Role::kSubmenu:
        fillSubmenu(addMenu(bar, description.label), description, accelGroup);
        break;
    }
  }
  return bar;
}

}  // namespace app::gtk
