# cmake -DHLJS_DIR=<cdn-assets> -DLANGUAGES=<list file> -DOUTPUT=<file> -P JoinHighlightJS.cmake
#
# Writes highlight.js's browser build followed by the listed language files,
# unchanged, into one script.
file(READ ${HLJS_DIR}/highlight.min.js joined)
file(STRINGS ${LANGUAGES} names REGEX "^[a-z0-9-]+$")
foreach(name IN LISTS names)
  file(READ ${HLJS_DIR}/languages/${name}.min.js language)
  string(APPEND joined "\n" "${language}")
endforeach()
file(WRITE ${OUTPUT}.partial "${joined}")
file(RENAME ${OUTPUT}.partial ${OUTPUT})
