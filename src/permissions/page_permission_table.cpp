// The access table of this build: a catalogue for every facility whose commands exist on the bridge, and no
// granted or denied entries, so no page may call any of them.

#include <algorithm>

#include "permissions/permission_table.hpp"

namespace kavora::permissions {
namespace {

// One row of the table in build(), from which catalogueFor derives a whole catalogue entry. Names
// in defaultCommands must also appear in commands: only commands is walked, so a default name
// missing there is dropped without an error.
struct FacilityCommands {
    const char* facility;
    std::vector<std::string> commands;
    std::vector<std::string> defaultCommands;  // what the facility's "default" set would allow if it were granted
};

// Joins verb and command with a hyphen and turns underscores into hyphens, so "allow" and
// "open_url" give "allow-open-url". Two commands of one facility that differ only in "_" against
// "-" would end up with the same identifier.
std::string permissionName(std::string_view verb, std::string_view command) {
    std::string name(verb);
    name += '-';
    for (const char ch : command) name += ch == '_' ? '-' : ch;
    return name;
}

// Expands one row into an allow and a deny permission for each command, plus one set named
// "default" that lists permission identifiers. The set refers to permissions by name only, so both
// sides have to build their names through permissionName.
FacilityCatalogue catalogueFor(const FacilityCommands& source) {
    // The command list keeps the bare names; the prefixed form is used only inside the
    // permissions.
    FacilityCatalogue catalogue{source.facility, source.commands, {}, {}};
    PermissionSet defaults{"default", {}};
    for (const std::string& command : source.commands) {
        // The full name has the form of AccessRequest::command, for example "opener.open_url".
        const std::string full = std::string(source.facility) + "." + command;
        // The last three braces are allowCommands, denyCommands and allowUrlScopes in that order.
        // The allow permission fills the first and the deny permission below fills the second;
        // swapping them would reverse the meaning without a compile error.
        catalogue.permissions.push_back(
            {permissionName("allow", command), "Allows the " + command + " command.", {full}, {}, {}});
        catalogue.permissions.push_back(
            {permissionName("deny", command), "Denies the " + command + " command.", {}, {full}, {}});
        // Compares bare names, and adds to the set in the order of commands, not of
        // defaultCommands. A command left out of the defaults still has both of its permissions in
        // the catalogue.
        if (std::ranges::find(source.defaultCommands, command) != source.defaultCommands.end())
            defaults.permissions.push_back(permissionName("allow", command));
    }
    // The facility is a plain character pointer, so it is wrapped in a string_view to compare the
    // text and not the addresses.
    if (std::string_view(source.facility) == "opener") {
        // URL scopes the opener's default permission would allow.
        catalogue.permissions.push_back({"allow-default-urls",
                                         "Allows opening web, mail and telephone addresses.",
                                         {},
                                         {},
                                         {"mailto:*", "tel:*", "http://*", "https://*"}});
        // The opener's set now holds "allow-open-url", "allow-reveal-item-in-dir" and
        // "allow-default-urls", and its catalogue has seven permissions: two for each of three
        // commands, and this one.
        defaults.permissions.push_back("allow-default-urls");
    }
    // Moved in last, once nothing more is added to it. A facility with no default commands, such
    // as "menu" or "tray", still gets a "default" set, but an empty one.
    catalogue.sets.push_back(std::move(defaults));
    return catalogue;
}

// Assembles the table from the rows below, each giving a facility's name, its commands and its
// default commands. Adding a command here only describes it: checkAccess reads the granted and
// denied maps and never the catalogue, so a default command is refused like the others.
PagePermissionTable build() {
    const std::vector<FacilityCommands> facilities = {
        {"app",
         {"version", "name", "identifier", "app_show", "app_hide", "fetch_data_store_identifiers", "remove_data_store",
          "default_window_icon", "set_app_theme", "set_dock_visibility", "bundle_type", "supports_multiple_windows",
          "register_listener", "remove_listener"},
         {"version", "name", "identifier", "bundle_type"}},
        {"event", {"listen", "unlisten", "emit", "emit_to"}, {"listen", "unlisten", "emit", "emit_to"}},
        {"image", {"new", "from_bytes", "from_path", "rgba", "size"}, {"new", "from_bytes", "rgba", "size"}},
        {"menu",
         {"new",         "append",   "prepend",    "insert",         "remove",          "remove_at",
          "items",       "get",      "popup",      "create_default", "set_as_app_menu", "set_as_window_menu",
          "text",        "set_text", "is_enabled", "set_enabled",    "set_accelerator", "is_checked",
          "set_checked", "set_icon"},
         {}},
        {"path",
         {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"},
         {"normalize", "join", "dirname", "extname", "basename", "is_absolute"}},
        {"resources", {"close"}, {"close"}},
        {"tray",
         {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
          "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"},
         {}},
        {"webview",
         {"get_all_webviews", "create_webview", "create_webview_window", "webview_position", "webview_size",
          "set_webview_position", "set_webview_size", "set_webview_focus", "set_webview_zoom", "webview_show",
          "webview_hide", "webview_close", "print", "reparent", "clear_all_browsing_data", "internal_toggle_devtools",
          "set_webview_background_color"},
         {"get_all_webviews", "webview_position", "webview_size"}},
        {"window",
         {"get_all_windows",
          "create",
          "close",
          "destroy",
          "scale_factor",
          "inner_position",
          "outer_position",
          "inner_size",
          "outer_size",
          "is_fullscreen",
          "is_minimized",
          "is_maximized",
          "is_focused",
          "is_decorated",
          "is_resizable",
          "is_maximizable",
          "is_minimizable",
          "is_closable",
          "is_visible",
          "title",
          "current_monitor",
          "primary_monitor",
          "monitor_from_point",
          "available_monitors",
          "cursor_position",
          "theme",
          "center",
          "request_user_attention",
          "set_resizable",
          "set_maximizable",
          "set_minimizable",
          "set_closable",
          "set_title",
          "maximize",
          "unmaximize",
          "toggle_maximize",
          "minimize",
          "unminimize",
          "show",
          "hide",
          "set_decorations",
          "set_shadow",
          "set_effects",
          "set_always_on_top",
          "set_always_on_bottom",
          "set_content_protected",
          "set_size",
          "set_min_size",
          "set_max_size",
          "set_position",
          "set_fullscreen",
          "set_focus",
          "set_skip_taskbar",
          "set_cursor_grab",
          "set_cursor_visible",
          "set_cursor_icon",
          "set_cursor_position",
          "set_ignore_cursor_events",
          "start_dragging",
          "start_resize_dragging",
          "set_progress_bar",
          "set_badge_count",
          "set_icon",
          "set_visible_on_all_workspaces",
          "set_theme"},
         {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
          "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_visible", "title",
          "current_monitor", "primary_monitor", "available_monitors", "theme"}},
        {"dialog", {"ask", "confirm", "message", "open", "save"}, {"ask", "confirm", "message", "open", "save"}},
        {"opener", {"open_url", "open_path", "reveal_item_in_dir"}, {"open_url", "reveal_item_in_dir"}},
        {"updater",
         {"check", "download", "install", "download_and_install"},
         {"check", "download", "install", "download_and_install"}},
        {"window-state",
         {"save_window_state", "restore_state", "filename"},
         {"save_window_state", "restore_state", "filename"}},
    };
    PagePermissionTable table;
    // The catalogue keeps the order of the rows. The "resources" row, for instance, becomes one
    // entry with "allow-close", "deny-close" and a default set holding "allow-close".
    for (const FacilityCommands& facility : facilities) table.catalogue.push_back(catalogueFor(facility));
    return table;  // granted, denied and the scopes stay empty: pages are granted nothing
}

}  // namespace

// Built on the first call and kept until the program ends; the language makes that first
// initialization happen once even when several threads arrive together. Later calls return the
// same object, so grant pointers taken from it by checkAccess stay usable while the program runs.
const PagePermissionTable& pagePermissionTable() {
    static const PagePermissionTable table = build();
    return table;
}

}  // namespace kavora::permissions
