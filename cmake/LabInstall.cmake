# cmake --install: the programs with their window modules side by side in
# <prefix>/libexec/examlab/ (a program loads its module from its own folder), a link to each in
# <prefix>/bin/, unpack-answers, the pages, the copyright and the changelog in
# <prefix>/share/doc/examlab/, and one menu entry per tool with its icon in the hicolor theme.
# scripts/package turns the same tree into a Debian package with CPack.

include(GNUInstallDirs)

set(LAB_TOOLS server check mailmark mailprep rosterpack questionpack textseal examlab)
# Private to the suite, outside the linker's folders: nothing else links the window modules.
set(LAB_LIBEXEC_DIR ${CMAKE_INSTALL_LIBEXECDIR}/examlab)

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
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/examlab-${tool}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endforeach()

# Debian's changelog of a native package, compressed as dpkg expects it.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/changelog
                OUTPUT_FILE ${CMAKE_BINARY_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/examlab)
# lintian's notes on the package that stay, each with its reason.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME examlab)

install(PROGRAMS ${CMAKE_BINARY_DIR}/bin/unpack-answers DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/examlab)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/examlab/docs
        FILES_MATCHING PATTERN "*.md")

# The Chinese fonts the package accepts (Debian package, font file, family name), as
# alternatives of one dependency; every window's texts are tested with each alone
# (packaging/CMakeLists.txt). The forms are laid out for a Song (Ming) face, the "宋体" they
# name: AR PL UMing is one, and songFont takes it before any other installed face. A Hei face
# such as WenQuanYi Zen Hei has taller lines: alone, it cuts the last line of four wrapped
# labels (the grader's, the mail folder preparer's, the roster packer's and the sealer's), so
# the package does not accept it in its place.
set(LAB_PACKAGE_FONTS
    "fonts-arphic-uming|/usr/share/fonts/truetype/arphic/uming.ttc|AR PL UMing CN")

# The Debian package (scripts/package). The libraries come from the programs' own links
# (dpkg-shlibdeps: the Qt libraries, QtHttpServer and libqrencode of the console's web page
# among them); the rest is what the windows and unpack-answers need at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME examlab)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Exam lab suite: console, graders and packers for a computer-based exam")
set(CPACK_PACKAGE_DESCRIPTION [[
Seven small desktop tools for running a computer-based exam in a school lab
and grading what the examinees leave behind: the monitoring console server,
the theory grader check, the mail grader mailmark and its folder preparer
mailprep, and the packers rosterpack, questionpack and textseal, with the
script unpack-answers for the examinees' answer archives. The windows are in
Chinese; each tool has a menu entry and its page in /usr/share/doc/examlab.]])
# A placeholder address of the reserved example domain, until the suite has a real one.
set(CPACK_PACKAGE_CONTACT "Exam lab suite maintainers <examlab@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Beyond the libraries: the Chinese texts of the toolkit's own buttons, a font the forms fit,
# unar and python3 for unpack-answers. The xcb platform comes with libqt6gui6.
set(lab_fonts)
foreach(entry IN LISTS LAB_PACKAGE_FONTS)
  string(REGEX REPLACE "\\|.*" "" package "${entry}")
  list(APPEND lab_fonts ${package})
endforeach()
list(JOIN lab_fonts " | " lab_fonts)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, ${lab_fonts}, unar, python3")
include(CPack)
