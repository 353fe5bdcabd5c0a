# What a user gets: on Windows a ZIP of the program, the licence, the README
# and the manual as HTML; elsewhere the install tree and the Debian package.
# Included from the top CMakeLists.txt, whose folder the paths are from.

if(WIN32)
  # For Windows, which has no man, a ZIP of the program, the licence, the
  # README and the manual rendered as HTML.
  find_program(VR_MANDOC mandoc)
  set(VR_MANUAL_HTML ${CMAKE_CURRENT_BINARY_DIR}/vehicle-register.html)
  add_custom_command(
    OUTPUT ${VR_MANUAL_HTML}
    COMMAND sh -c "\"$0\" -T html \"$1\" >\"$2\"" ${VR_MANDOC}
            ${PROJECT_SOURCE_DIR}/doc/vehicle-register.1 ${VR_MANUAL_HTML}
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/vehicle-register.1
    VERBATIM)
  add_custom_target(manual ALL DEPENDS ${VR_MANUAL_HTML})
  install(TARGETS vehicle-register RUNTIME DESTINATION .)
  install(FILES LICENSE README.md ${VR_MANUAL_HTML} DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  # A build of the work tree, with the repository's README: named so that it
  # is not taken for the ZIP that packaging/release makes for users.
  set(CPACK_PACKAGE_FILE_NAME
      "vehicle-register-${PROJECT_VERSION}-development-x86_64-pc-windows-gnu")
  set(CPACK_STRIP_FILES ON)
  include(CPack)
else()
  # The manual page is installed compressed, as Debian lays it out.
  set(VR_MANUAL ${CMAKE_CURRENT_BINARY_DIR}/vehicle-register.1)
  add_custom_command(
    OUTPUT ${VR_MANUAL}.gz
    COMMAND ${CMAKE_COMMAND} -E copy
            ${PROJECT_SOURCE_DIR}/doc/vehicle-register.1 ${VR_MANUAL}
    COMMAND gzip -9nf ${VR_MANUAL}
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/vehicle-register.1
    VERBATIM)
  add_custom_target(manual ALL DEPENDS ${VR_MANUAL}.gz)

  set(VR_MAINTAINER "The vehicle-register project <vehicle-register@invalid>"
      CACHE STRING "Who publishes the Debian package, as \"Name <address>\"")

  # The Debian package's copyright file, in Debian's machine-readable format,
  # takes its notice and terms from LICENSE.
  file(READ LICENSE licence)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${licence}")
  set(VR_COPYRIGHT "${CMAKE_MATCH_1}")
  string(FIND "${licence}" "Permission" terms_start)
  string(SUBSTRING "${licence}" ${terms_start} -1 terms)
  string(STRIP "${terms}" terms)
  string(REPLACE "\n\n" "\n.\n" terms "${terms}")
  string(REPLACE "\n" "\n " VR_LICENCE_TERMS " ${terms}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)
  configure_file(packaging/copyright.in debian/copyright @ONLY)

  # Its changelog, compressed as Debian policy wants, signed off by the
  # maintainer.
  set(VR_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog)
  configure_file(packaging/changelog.in ${VR_CHANGELOG} @ONLY)
  add_custom_command(
    OUTPUT ${VR_CHANGELOG}.gz
    COMMAND gzip -9nkf ${VR_CHANGELOG}
    DEPENDS ${VR_CHANGELOG}
    VERBATIM)
  add_custom_target(debian-changelog ALL DEPENDS ${VR_CHANGELOG}.gz)

  set(VR_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/vehicle-register)
  install(TARGETS vehicle-register RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT program)
  # A stripped install, as the package's is, also loses the .comment and .note
  # sections, as dh_strip strips the programs Debian builds.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
        --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:vehicle-register>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT program)
  install(FILES ${VR_MANUAL}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT program)
  install(FILES LICENSE DESTINATION ${VR_DOCDIR} COMPONENT licence)
  # The package's word on what lintian reports but the program means.
  install(FILES packaging/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME vehicle-register COMPONENT debian EXCLUDE_FROM_ALL)
  # The package's copyright file holds the licence in Debian's form, so these
  # go into the package in place of LICENSE, and nowhere else.
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright ${VR_CHANGELOG}.gz
          DESTINATION ${VR_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
      "console register of vehicles and of their drivers")
  # Lines of their own, with no indentation: each continuation line of a
  # Debian description starts with one space, and one with more is shown
  # as it stands.
  string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "vehicle-register keeps a register of vehicles and of the drivers who"
    "drive them, for the length of one run. One user works it through a"
    "numbered menu on standard input and output: create drivers and vehicles"
    "(bike, car, bus, truck, or any kind typed in), assign a driver to a"
    "vehicle, unassign them, delete either, and list them. Everything is held"
    "in memory; nothing is saved.")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VR_MAINTAINER}")
  # Handed to CPack as they stand: a maintainer's quotes and backslashes
  # ("Lee, Ann" <...>) reach the control file unchanged.
  set(CPACK_VERBATIM_VARIABLES ON)
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${CMAKE_BINARY_DIR};vehicle-register;program;/"
      "${CMAKE_BINARY_DIR};vehicle-register;debian;/")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
endif()
