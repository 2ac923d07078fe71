# Installing torgen and packing it as a Debian package.
#
# `cmake --install BUILD [--prefix DIR]` puts the programs torgen and nivor in bin,
# their manual pages torgen(1) and nivor(1) in share/man/man1 and the documentation
# (README, docs/ with the screenshots, the copyright and licence of the font) in
# share/doc/torgen. `cpack -G DEB` in the build directory makes
# torgen_VERSION-RELEASE_ARCH.deb of the same files, installed under /usr.

include(GNUInstallDirs)

# Directories that the install creates are rwxr-xr-x whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(torgen_docdir ${CMAKE_INSTALL_DATADIR}/doc/torgen)

# The manual page and the Debian changelog are installed compressed with
# `gzip -9n` (no name, no time stamp), as Debian wants them.
find_program(TORGEN_GZIP gzip)

# Installs SOURCE into DESTINATION as NAME.gz when gzip is there, else as NAME.
function(torgen_install_gzipped source name destination)
  if(TORGEN_GZIP)
    set(copy ${CMAKE_CURRENT_BINARY_DIR}/packaging/${name})
    add_custom_command(OUTPUT ${copy}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
      COMMAND ${TORGEN_GZIP} -9nf ${copy}
      DEPENDS ${source}
      COMMENT "Compressing ${name}"
      VERBATIM)
    add_custom_target(torgen_gzip_${name} ALL DEPENDS ${copy}.gz)
    install(FILES ${copy}.gz DESTINATION ${destination})
  else()
    install(FILES ${source} DESTINATION ${destination} RENAME ${name})
  endif()
endfunction()

# Sets OUT to the install directory DIR as the install code sees it: an absolute DIR
# as it is, else under the prefix the install runs with.
function(torgen_installed_dir out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# Installs the manual page SOURCE as share/man/man1/NAME.gz (NAME without gzip) with
# the paths it names made those of the install: the sources name the documentation
# /usr/share/doc/torgen and nivor /usr/bin/nivor or "$(command -v nivor)"; an
# install under ~/.local has them under ~/.local. The prefix is known only when the
# install runs (`cmake --install --prefix`), so the page is written then, straight
# into its place (also under DESTDIR), and added to the install's manifest.
function(torgen_install_page source name)
  torgen_installed_dir(docdir ${torgen_docdir})
  torgen_installed_dir(bindir ${CMAKE_INSTALL_BINDIR})
  torgen_installed_dir(mandir ${CMAKE_INSTALL_MANDIR}/man1)
  set(compress "")
  set(installed ${name})
  if(TORGEN_GZIP)
    set(compress "execute_process(COMMAND \"${TORGEN_GZIP}\" -9nf \"\${page}\" COMMAND_ERROR_IS_FATAL ANY)")
    set(installed ${name}.gz)
  endif()
  install(CODE "
    # The page's paths, as groff writes them: a minus sign as \\-, a backslash as \\e.
    function(torgen_roff_path out path)
      string(REPLACE \"\\\\\" \"\\\\e\" path \"\${path}\")
      string(REPLACE \"-\" \"\\\\-\" path \"\${path}\")
      set(\${out} \"\${path}\" PARENT_SCOPE)
    endfunction()
    torgen_roff_path(docdir \"${docdir}\")
    torgen_roff_path(nivor \"${bindir}/nivor\")
    file(READ \"${source}\" text)
    string(REPLACE \"/usr/share/doc/torgen\" \"\${docdir}\" text \"\${text}\")
    string(REPLACE \"\\\"$(command \\\\-v nivor)\\\"\" \"\${nivor}\" text \"\${text}\")
    string(REPLACE \"/usr/bin/nivor\" \"\${nivor}\" text \"\${text}\")
    set(dir \"\$ENV{DESTDIR}${mandir}\")
    set(page \"\${dir}/${name}\")
    message(STATUS \"Installing: \${dir}/${installed}\")
    file(MAKE_DIRECTORY \"\${dir}\")
    file(WRITE \"\${page}\" \"\${text}\")
    ${compress}
    file(CHMOD \"\${dir}/${installed}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${dir}/${installed}\")
  ")
endfunction()

install(TARGETS torgen nivor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (`cmake --install --strip`, and every package) also drops the
# compilers' .comment and .note sections, as Debian's own packages do.
if(CMAKE_OBJCOPY)
  foreach(program torgen nivor)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  endforeach()
endif()
# The manual pages as installed carry the version in their footers: docs/PAGE.1 with
# "torgen VERSION" as the source of its .TH line, the version being that of the newest
# entry of packaging/changelog. A new entry, or an edit of a page, makes the build
# run CMake again, which writes the page anew.
foreach(page torgen nivor)
  string(TOUPPER ${page} title)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/docs/${page}.1 ${PROJECT_SOURCE_DIR}/packaging/changelog)
  file(READ ${PROJECT_SOURCE_DIR}/docs/${page}.1 torgen_page)
  string(REGEX REPLACE "\n\\.TH ${title} 1 ([^ \n]+) torgen " "\n.TH ${title} 1 \\1 \"torgen ${PROJECT_VERSION}\" "
         torgen_versioned_page "${torgen_page}")
  if(torgen_versioned_page STREQUAL torgen_page)
    message(FATAL_ERROR "docs/${page}.1 must have the line \".TH ${title} 1 DATE torgen ...\"")
  endif()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/packaging/${page}.1.new "${torgen_versioned_page}")
  configure_file(${CMAKE_CURRENT_BINARY_DIR}/packaging/${page}.1.new
                 ${CMAKE_CURRENT_BINARY_DIR}/packaging/${page}.1.versioned COPYONLY)
  torgen_install_page(${CMAKE_CURRENT_BINARY_DIR}/packaging/${page}.1.versioned ${page}.1)
endforeach()
torgen_install_gzipped(${PROJECT_SOURCE_DIR}/packaging/changelog changelog.Debian ${torgen_docdir})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${torgen_docdir})
# docs/ keeps its place beside README.md, so that the README's links work, the
# screenshots it shows among them.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${torgen_docdir}/docs
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

# The Debian package. A packager may set any CPACK_DEBIAN_* variable on the command
# line; these are the defaults.
set(CPACK_PACKAGE_NAME torgen)
set(CPACK_PACKAGE_VENDOR "Seed c576efd8 maintainers")
set(CPACK_PACKAGE_CONTACT "Seed c576efd8 maintainers <maintainers@users.noreply.c-seed-c576efd8.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_CURRENT_LIST_DIR}/description.txt)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TORGEN_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_GENERATOR DEB)
include(CPack)
