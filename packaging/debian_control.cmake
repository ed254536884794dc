# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# Sets FIRST to the first line of FIELD in the text of a Debian control
# file, and CONTINUED to its continuation lines without their indent.
function(debian_control_field control field first continued)
    string(REGEX MATCH "(^|\n)${field}: ([^\n]*)((\n [^\n]*)*)" _ "${control}")
    set(${first} "${CMAKE_MATCH_2}" PARENT_SCOPE)
    string(REGEX REPLACE "^\n " "" lines "${CMAKE_MATCH_3}")
    string(REPLACE "\n " "\n" lines "${lines}")
    set(${continued} "${lines}" PARENT_SCOPE)
endfunction()
