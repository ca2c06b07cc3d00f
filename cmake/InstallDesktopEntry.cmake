# Runs at install time: writes the desktop entry with the program's installed
# path, so that "Open with" starts this copy whatever the prefix.
# Expects PALLENDO_DESKTOP_TEMPLATE and PALLENDO_DESKTOP_FILE_NAME.

set(program "${CMAKE_INSTALL_PREFIX}/bin/pallendo")
# TryExec is a plain string; Exec is a command line, quoted where it must be
# (desktop entry rules: backslash-escape the characters that stay special
# inside quotes, then escape backslashes once more for the string value).
set(PALLENDO_TRY_EXEC "${program}")
string(REPLACE "\\" "\\\\" PALLENDO_TRY_EXEC "${PALLENDO_TRY_EXEC}")
if(program MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`%=]")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${program}")
    string(REPLACE "\\" "\\\\" quoted "${quoted}")
    string(REPLACE "%" "%%" quoted "${quoted}")
    set(PALLENDO_EXEC "\"${quoted}\"")
else()
    set(PALLENDO_EXEC "${program}")
endif()

set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/${PALLENDO_DESKTOP_FILE_NAME}")
message(STATUS "Installing: ${target}")
configure_file("${PALLENDO_DESKTOP_TEMPLATE}" "${target}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
