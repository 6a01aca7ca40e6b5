# Part of the install: writes the man page PAGE from the configured page
# SOURCE with @ZUFRA_DOCDIR@ replaced by the documentation's folder DOCDIR
# as troff text: a backslash as \e, a hyphen as \- and a space as the
# unbreakable "\ ", so that the path is one word that never breaks and
# prints as it is named, whatever the prefix holds.
file(READ "${SOURCE}" text)
string(REPLACE "\\" "\\e" docdir "${DOCDIR}")
string(REPLACE "-" "\\-" docdir "${docdir}")
string(REPLACE " " "\\ " docdir "${docdir}")
string(REPLACE "@ZUFRA_DOCDIR@" "${docdir}" text "${text}")
file(WRITE "${PAGE}" "${text}")
