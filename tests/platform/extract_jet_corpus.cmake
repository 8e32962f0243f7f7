# Extracts the public Jet corpus into the build folder, once. Without the
# archive nothing is done: the corpus tests then skip.
if(EXISTS "${ARCHIVE}" AND NOT EXISTS "${DEST}/corpus/MANIFEST.txt")
  file(REMOVE_RECURSE "${DEST}")
  file(ARCHIVE_EXTRACT INPUT "${ARCHIVE}" DESTINATION "${DEST}")
endif()
