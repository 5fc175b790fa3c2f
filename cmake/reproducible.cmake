# The same sources give the same exe, wherever and whenever they are built:
# no link time stamp in the PE header, no build folder in the binary or its
# symbols. The exe carries full symbols here; scripts/release moves them to
# a file of their own. Also marks the exe as aware of terminal servers.
# Applied to every Windows build of the program, so that the exe the tests
# run is the one that is published, less its symbols.
# The symbols name the sources /qiv/src/...: absolute, so that a debugger
# does not join them to the compile folder (in gdb, "set substitute-path
# /qiv CHECKOUT" finds them).
add_compile_options(
    -g
    "-ffile-prefix-map=${CMAKE_SOURCE_DIR}=/qiv"
    # Listed second: it wins for the build folder when that lies inside
    # the source folder (the presets' build/NAME).
    "-ffile-prefix-map=${CMAKE_BINARY_DIR}=/qiv/build")
add_link_options(-Wl,--no-insert-timestamp -Wl,--tsaware)
