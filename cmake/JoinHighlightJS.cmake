# cmake -DHLJS_DIR=<cdn-assets> -DGUESSING=<script> -DLANGUAGES=<list file> -DOUTPUT=<file> -P JoinHighlightJS.cmake
#
# Writes highlight.js's browser build, then the script that sets which
# languages guessing tries, then the listed language files, unchanged, into
# one script.
file(READ ${HLJS_DIR}/highlight.min.js joined)
file(READ ${GUESSING} guessing)
string(APPEND joined "\n" "${guessing}")
file(STRINGS ${LANGUAGES} names REGEX "^[a-z0-9-]+$")
foreach(name IN LISTS names)
  file(READ ${HLJS_DIR}/languages/${name}.min.js language)
  string(APPEND joined "\n" "${language}")
endforeach()
file(WRITE ${OUTPUT}.partial "${joined}")
file(RENAME ${OUTPUT}.partial ${OUTPUT})
