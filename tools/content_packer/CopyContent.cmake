# Mirrors the content source folder into the content folder the packer reads, stamping the
# build version into the game page. Files whose bytes did not change are left untouched, so
# their times stay and nothing downstream sees a change.
#   cmake -DSOURCE=… -DDEST=… -DVERSION_FILE=… -DSTAMP=… -P CopyContent.cmake

if(NOT IS_DIRECTORY "${SOURCE}")
  message(FATAL_ERROR "content source folder not found or not a folder: ${SOURCE}")
endif()
file(READ "${VERSION_FILE}" version)
string(STRIP "${version}" version)

set(page "tesmor.html")
set(placeholder "@BUILD_VERSION@")

file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE "${SOURCE}" "${SOURCE}/*")
file(MAKE_DIRECTORY "${DEST}")
foreach(rel IN LISTS sources)
  set(from "${SOURCE}/${rel}")
  set(to "${DEST}/${rel}")
  if(IS_DIRECTORY "${from}")
    continue()  # a link to a folder; the packer names it as an error
  endif()
  get_filename_component(to_dir "${to}" DIRECTORY)
  file(MAKE_DIRECTORY "${to_dir}")
  if(rel STREQUAL page)
    file(READ "${from}" text)
    string(REPLACE "${placeholder}" "${version}" text "${text}")
    set(old "")
    if(EXISTS "${to}")
      file(READ "${to}" old)
    endif()
    if(NOT EXISTS "${to}" OR NOT old STREQUAL text)
      file(WRITE "${to}" "${text}")
    endif()
  else()
    file(COPY_FILE "${from}" "${to}" ONLY_IF_DIFFERENT RESULT failed)
    if(failed)
      message(FATAL_ERROR "cannot copy ${from} to the content folder: ${failed}")
    endif()
  endif()
endforeach()

# Files gone from the source leave the content folder too.
file(GLOB_RECURSE present LIST_DIRECTORIES false RELATIVE "${DEST}" "${DEST}/*")
foreach(rel IN LISTS present)
  list(FIND sources "${rel}" at)
  if(at EQUAL -1)
    file(REMOVE "${DEST}/${rel}")
  endif()
endforeach()

file(TOUCH "${STAMP}")
