# cmake -DBUILD_DIR=... -DPREFIX=... -DAPP_ID=... -P CheckInstall.cmake
# Installs the build into PREFIX (emptied first) and checks that every file a system needs is
# there, that the unit runs the installed issuer and, where the tools are present, that the
# desktop entry and the unit pass their validators.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

set(failures)
foreach(file
    bin/ravo
    bin/ravo-issuer
    share/applications/${APP_ID}.desktop
    share/icons/hicolor/scalable/apps/${APP_ID}.svg
    share/icons/hicolor/16x16/apps/${APP_ID}.png
    share/icons/hicolor/48x48/apps/${APP_ID}.png
    share/icons/hicolor/256x256/apps/${APP_ID}.png
    share/bash-completion/completions/ravo
    share/bash-completion/completions/ravo-issuer
    lib/systemd/system/ravo-issuer.service
    share/doc/ravo/LICENSE)
  if(NOT EXISTS ${PREFIX}/${file})
    list(APPEND failures "missing ${file}")
  endif()
endforeach()
foreach(page ravo.1 ravo-issuer.1)
  if(NOT EXISTS ${PREFIX}/share/man/man1/${page}.gz AND NOT EXISTS ${PREFIX}/share/man/man1/${page})
    list(APPEND failures "missing manual page ${page}")
  endif()
endforeach()

# PNG files of the size their folder names.
foreach(size 16 22 24 32 48 64 128 256)
  set(png ${PREFIX}/share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png)
  if(EXISTS ${png})
    file(READ ${png} header LIMIT 24 HEX)
    math(EXPR expected "${size}" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING ${expected} 2 -1 expected)
    string(LENGTH ${expected} length)
    math(EXPR pad "8 - ${length}")
    string(REPEAT 0 ${pad} zeros)
    set(expected ${zeros}${expected})
    if(NOT header MATCHES "^89504e470d0a1a0a0000000d49484452${expected}${expected}$")
      list(APPEND failures "${size}x${size} icon is not a ${size} x ${size} PNG: ${header}")
    endif()
  else()
    list(APPEND failures "missing ${size}x${size} icon")
  endif()
endforeach()

set(unit ${PREFIX}/lib/systemd/system/ravo-issuer.service)
if(EXISTS ${unit})
  file(STRINGS ${unit} exec REGEX "^ExecStart=")
  string(FIND "${exec}" "ExecStart=${PREFIX}/bin/ravo-issuer serve --data /var/lib/ravo-issuer"
         at)
  if(NOT at EQUAL 0)
    list(APPEND failures "the unit does not run the installed issuer: ${exec}")
  endif()
  find_program(SYSTEMD_ANALYZE systemd-analyze)
  if(SYSTEMD_ANALYZE)
    execute_process(COMMAND ${SYSTEMD_ANALYZE} verify --man=no ${unit}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0 OR NOT out STREQUAL "")
      list(APPEND failures "systemd-analyze verify: ${out}")
    endif()
  endif()
endif()

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE AND EXISTS ${PREFIX}/share/applications/${APP_ID}.desktop)
  execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${PREFIX}/share/applications/${APP_ID}.desktop
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  # Hints are suggestions; errors and warnings are not.
  if(NOT status EQUAL 0 OR out MATCHES "error:|warning:")
    list(APPEND failures "desktop-file-validate: ${out}")
  endif()
endif()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "install tree:\n  ${text}")
endif()
message(STATUS "install tree complete in ${PREFIX}")
