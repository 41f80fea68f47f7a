# SPDX-License-Identifier: GPL-3.0-or-later
# The main window's keys from the start to "Create .sis file", as a user at the keyboard presses
# them: sourced, after tools/window-harness.sh, by the X check and the Windows window check, so
# that both walk the form the same way. A form row added before the name box moves the counts
# below; a call may give its own for one project:
#
#   form_tabs_to_name=5 form_fill "$main" "$picker_title" "$folder" Hello second-
#   form_tabs_back_to_create=8 form_press_create
form_tabs_to_name=4        # from the project's "..." button to the name box
form_tabs_back_to_create=7 # from the name box back to "Create .sis file"

# form_fill MAIN PICKER_TITLE FOLDER NAME [SHOT_PREFIX]
# In the main window MAIN: the project folder FOLDER picked in the folder dialog (a window whose
# title matches PICKER_TITLE), then the package's name NAME typed; the focus stays in the name
# box. Screenshots "picker" and "main-filled", named after SHOT_PREFIX.
form_fill() {
  local main=$1 name=$4 prefix=${5:-}
  form_pick_project "$main" "$2" "$3" "$prefix"
  xdotool windowactivate --sync "$main"
  # From "..." on: the destination box and its button, the language list, the name box.
  key $(printf 'Tab %.0s' $(seq "$form_tabs_to_name")) ctrl+a
  xdotool type --delay 20 "$name"
  shot "${prefix}main-filled"
}

# form_pick_project MAIN PICKER_TITLE FOLDER [SHOT_PREFIX]
# The project folder FOLDER picked by the keys in the folder dialog; the focus is on the
# project's "..." button afterwards. Screenshot "picker", named after SHOT_PREFIX.
form_pick_project() {
  local main=$1 picker_title=$2 folder=$3 prefix=${4:-} picker
  xdotool windowactivate --sync "$main"
  # The first focus lies in the name box. Alt+P reaches the project's path box by its label; its
  # "..." button follows it in the tab order.
  key alt+p Tab Return
  picker=$(window_named "$picker_title")
  xdotool windowactivate --sync "$picker"
  key ctrl+a
  xdotool type --delay 20 "$folder"
  sleep 0.3
  shot "${prefix}picker"
  key Return
  window_gone "$picker_title" "the folder dialog stayed open after Enter on the typed folder"
}

# From the name box back past the rows above and "About" to "Create .sis file", and Enter on it.
form_press_create() {
  key $(printf 'shift+Tab %.0s' $(seq "$form_tabs_back_to_create"))
  key Return
}

# The Symbian OS 9 row of a project laid out for it: the vendor VENDOR typed by its label's key,
# the UID replaced by UID, then "Create .sis file" by its key. Screenshot "main-symbian9".
form_symbian9_create() {
  key alt+o
  xdotool type --delay 20 "$1"
  key alt+u ctrl+a
  xdotool type --delay 20 "$2"
  shot main-symbian9
  key alt+r
}
