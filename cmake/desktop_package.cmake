# The program as a desktop program of a Linux system: `cmake --install` puts
# the program file in bin/, its PDF reader in libexec/palvero/, its pictures in share/palvero/assets (where it
# looks for them when no "assets" folder stands beside it), its icon in the
# icon theme and its entry in the desktop's menu; CPack makes a Debian package
# of the same files, its runtime dependencies found by dpkg-shlibdeps.
include(GNUInstallDirs)

install(TARGETS palvero RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The PDF reader process, where the program looks for it: libexec/palvero
# beside bin/.
install(TARGETS palvero_pdf_text RUNTIME DESTINATION libexec/palvero)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/palvero/assets)
install(FILES ${CMAKE_SOURCE_DIR}/assets/logo.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME palvero.png)
install(FILES ${CMAKE_SOURCE_DIR}/assets/logo_32.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME palvero.png)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/palvero.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The notices a Debian package carries: the copyright file (the program's
# licence and those of the libraries built into it) and the changelog, whose
# newest entry is the program's version (scripts/package checks it),
# compressed as Debian's tools do (-9, no name or time stamp).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(_palvero_changelog_gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${_palvero_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${CMAKE_SOURCE_DIR}/packaging/changelog ${_palvero_changelog_gz}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(palvero_changelog ALL DEPENDS ${_palvero_changelog_gz})
install(FILES ${_palvero_changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME palvero)
set(CPACK_PACKAGE_VENDOR PALVERO)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "kế toán doanh nghiệp nhỏ và vừa theo Thông tư 133/2016/TT-BTC")
set(CPACK_PACKAGE_DESCRIPTION "Phần mềm kế toán cho doanh nghiệp nhỏ và vừa Việt Nam: sổ kép theo
chế độ kế toán của Thông tư 133/2016/TT-BTC, tiền mặt và ngân hàng, mua bán
có thuế GTGT, kho theo giá bình quân gia quyền, tài sản và công cụ, tiền
lương, giá thành, ngoại tệ, khóa sổ, hóa đơn điện tử, sổ sách doanh nghiệp
siêu nhỏ và thuế hộ kinh doanh. Dữ liệu nằm trong một tệp SQLite trên máy
người dùng.")
set(CPACK_PACKAGE_CONTACT "PALVERO <hotro@palvero.vn>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The program files ship without their symbols, as Debian's packages do.
set(CPACK_STRIP_FILES ON)
# Loaded at run time, so no library link names them: the platform plugins of
# Qt (the X11 and Wayland windows) and a font with the Vietnamese letters.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core")
include(CPack)
