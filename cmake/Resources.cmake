# The resource folder: share/kelvo beside bin/, the same in the build tree
# and after install. Our own resources live in Sources/Editor/Resources; the
# JavaScript libraries come from node_modules (installed by scripts/setup.sh).
set(KELVO_RESOURCE_DIR ${CMAKE_BINARY_DIR}/share/kelvo)
set(KELVO_BUNDLE_DIR ${KELVO_RESOURCE_DIR}/Kelvo_Editor.bundle)
set(KELVO_NODE_MODULES ${PROJECT_SOURCE_DIR}/node_modules)

file(GLOB_RECURSE kelvo_own_resources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Sources/Editor/Resources/*)
set(kelvo_hljs ${KELVO_NODE_MODULES}/@highlightjs/cdn-assets)
set(kelvo_mermaid ${KELVO_NODE_MODULES}/mermaid/dist/mermaid.min.js)
# The browser build, which languages guessing tries, and the catalog's
# languages, joined into one script.
set(kelvo_hljs_languages ${PROJECT_SOURCE_DIR}/cmake/highlightjs-languages.txt)
set(kelvo_hljs_guessing ${PROJECT_SOURCE_DIR}/cmake/highlightjs-guessing.js)

if(NOT EXISTS ${kelvo_hljs}/highlight.min.js OR NOT EXISTS ${kelvo_mermaid})
  message(WARNING "highlight.js or mermaid is missing from node_modules: run scripts/setup.sh")
endif()

set(kelvo_stamp ${CMAKE_BINARY_DIR}/resources.stamp)
add_custom_command(
  OUTPUT ${kelvo_stamp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KELVO_BUNDLE_DIR}/Highlighter/themes ${KELVO_BUNDLE_DIR}/Mermaid
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/Sources/Editor/Resources ${KELVO_BUNDLE_DIR}
  COMMAND ${CMAKE_COMMAND} -DHLJS_DIR=${kelvo_hljs} -DGUESSING=${kelvo_hljs_guessing} -DLANGUAGES=${kelvo_hljs_languages}
          -DOUTPUT=${KELVO_BUNDLE_DIR}/Highlighter/highlight.min.js -P ${PROJECT_SOURCE_DIR}/cmake/JoinHighlightJS.cmake
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${kelvo_hljs}/languages ${KELVO_BUNDLE_DIR}/Highlighter/languages
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${kelvo_hljs}/styles ${KELVO_BUNDLE_DIR}/Highlighter/themes
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${kelvo_mermaid} ${KELVO_BUNDLE_DIR}/Mermaid/mermaid.min.js
  COMMAND ${CMAKE_COMMAND} -E touch ${kelvo_stamp}
  DEPENDS ${kelvo_own_resources} ${kelvo_hljs}/highlight.min.js ${kelvo_mermaid} ${kelvo_hljs_languages} ${kelvo_hljs_guessing}
          ${PROJECT_SOURCE_DIR}/cmake/JoinHighlightJS.cmake
  COMMENT "Copying resources"
  VERBATIM)
add_custom_target(kelvo_resources ALL DEPENDS ${kelvo_stamp})
