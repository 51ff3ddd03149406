# cmake --install: the programs with their window modules side by side in
# <prefix>/lib/examlab/ (a program loads its module from its own folder), a link to each in
# <prefix>/bin/, unpack-answers, the pages in <prefix>/share/doc/examlab/ and one menu entry
# per tool. scripts/package turns the same tree into a Debian package with CPack.

include(GNUInstallDirs)

set(LAB_TOOLS server check mailmark mailprep rosterpack questionpack textseal examlab)
set(LAB_LIBEXEC_DIR ${CMAKE_INSTALL_LIBDIR}/examlab)
# Debian's multiarch lib dir would put the programs under lib/x86_64-linux-gnu/: keep lib/.
if(CMAKE_INSTALL_LIBDIR MATCHES "^lib/")
  set(LAB_LIBEXEC_DIR lib/examlab)
endif()

foreach(tool IN LISTS LAB_TOOLS)
  install(TARGETS ${tool} RUNTIME DESTINATION ${LAB_LIBEXEC_DIR})
  install(TARGETS ${tool}_window LIBRARY DESTINATION ${LAB_LIBEXEC_DIR})
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${tool}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK \"../${LAB_LIBEXEC_DIR}/${tool}\" \"\${link}\" SYMBOLIC)
    message(STATUS \"Installing: \${link} -> ../${LAB_LIBEXEC_DIR}/${tool}\")")
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/examlab-${tool}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endforeach()

install(PROGRAMS ${CMAKE_BINARY_DIR}/bin/unpack-answers DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/examlab)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/examlab/docs
        FILES_MATCHING PATTERN "*.md")

# The Debian package (scripts/package). The Qt libraries come from the programs' own links
# (dpkg-shlibdeps); the rest is what the windows and unpack-answers need at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME examlab)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Exam lab suite: console, graders and packers for a computer-based exam")
set(CPACK_PACKAGE_DESCRIPTION "Seven small desktop tools for running a computer-based exam in a school lab and grading what the examinees leave behind, with unpack-answers for their answer archives.")
set(CPACK_PACKAGE_CONTACT "Exam lab suite maintainers <examlab@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-translations-l10n, fonts-wqy-zenhei | fonts-arphic-uming, unar, python3")
include(CPack)
