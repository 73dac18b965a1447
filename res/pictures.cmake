# SPDX-License-Identifier: GPL-3.0-or-later

# The picture set, each PNG under type "PNG" and its number (":/PNG/141"),
# and the application icon, icon group 128, one file per size
# (":/ICON/128/48"). The files are drawn by tools/qelvo-pictures. The
# 64 to 256 px sizes are only installed, for the desktop, not embedded.
set(qelvo_png_numbers 135 138 139 141 142 143 144 146 147)
set(qelvo_png_files)
foreach(number ${qelvo_png_numbers})
  set_source_files_properties(png/${number}.png PROPERTIES QT_RESOURCE_ALIAS ${number})
  list(APPEND qelvo_png_files png/${number}.png)
endforeach()
qt_add_resources(qelvo_res "pictures"
    PREFIX "/PNG"
    FILES ${qelvo_png_files}
)

set(qelvo_icon_files)
foreach(size 48 32 16)
  set_source_files_properties(icon/qelvo-${size}.png PROPERTIES QT_RESOURCE_ALIAS ${size})
  list(APPEND qelvo_icon_files icon/qelvo-${size}.png)
endforeach()
qt_add_resources(qelvo_res "icons"
    PREFIX "/ICON/128"
    FILES ${qelvo_icon_files}
)
