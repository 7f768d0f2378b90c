cmake_minimum_required(VERSION 3.25)
# Fails when a Qt-free folder (common, Model, disk) includes a Qt header or links a Qt library, when
# a folder below the views includes or links QtWidgets, or when the platform folder reaches a Qt
# library other than QtCore and QtNetwork (Qt6::Platform holds only build settings), when a file
# of the views or the application includes the host's header, or when a view reaches a driver, a drive
# or a document past its session. Sub-folders are checked too.
set(failures "")
set(qt_free common Model disk)
set(no_widgets platform Drivers Bridge profiles editor Companion library updates)
# The views and the application reach the engine through the session object, never its host.
set(views ui app)

foreach(dir IN LISTS qt_free no_widgets views)
  if(dir IN_LIST qt_free)
    set(pattern "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]|Qt)")
  elseif(dir IN_LIST views)
    set(pattern "^[ \t]*#[ \t]*include[ \t]*[<\"]Model/Engine/TessarineHost\\.h")
  else()
    set(pattern "^[ \t]*#[ \t]*include[ \t]*[<\"](QtWidgets|QtSvgWidgets|QtPdfWidgets|QWidget|QDialog|QMainWindow|QApplication|QMessageBox|QAbstractButton|QLabel|QLayout)")
  endif()
  file(GLOB_RECURSE files ${ROOT}/src/${dir}/*.h ${ROOT}/src/${dir}/*.cpp ${ROOT}/src/${dir}/*.c)
  foreach(f IN LISTS files)
    file(STRINGS ${f} hits REGEX "${pattern}")
    if(hits)
      list(APPEND failures "${f}: ${hits}")
    endif()
  endforeach()
endforeach()

# The views act through the session object only: no file under src/ui includes a transport driver's
# header or the drive's, calls a document() accessor (the session's document stays private), asks the
# session or its observer for a host, or reaches the session's engine accessor, except the adapter that
# hands a session to the companion integration.
set(ui_engine_pattern
    "^[ \t]*#[ \t]*include[ \t]*[<\"](Drivers/Tessarine[A-Za-z]*Driver\\.h|Model/Drives/VirtualDrive\\.h|Drivers/SessionEngine\\.h)")
set(ui_engine_adapters src/ui/Companion/DocumentCompanionSession.cpp)
file(GLOB_RECURSE ui_files ${ROOT}/src/ui/*.h ${ROOT}/src/ui/*.cpp)
foreach(f IN LISTS ui_files)
  file(RELATIVE_PATH relative ${ROOT} ${f})
  if(relative IN_LIST ui_engine_adapters)
    continue()
  endif()
  file(STRINGS ${f} hits REGEX "${ui_engine_pattern}")
  if(hits)
    list(APPEND failures "${f}: reaches past the session: ${hits}")
  endif()
  # Any spelling: "session.document()", "session_->document()", "session() . document ( )".
  file(STRINGS ${f} calls REGEX "(\\.[ \t]*document[ \t]*\\(|[Ss]ession[A-Za-z_]*(\\([ \t]*\\))?[ \t]*->[ \t]*document[ \t]*\\()")
  if(calls)
    list(APPEND failures "${f}: calls document(): ${calls}")
  endif()
  # A view reads the engine's state through the session's observer; neither the session nor the
  # observer hands out a host.
  file(STRINGS ${f} hosts REGEX "(session|observer|host_)[A-Za-z_]*(\\(\\))?(\\.|->)host\\(\\)")
  if(hosts)
    list(APPEND failures "${f}: asks for a host: ${hosts}")
  endif()
endforeach()

# The JSON library stays behind implementation files: among the headers under src/ only the companion
# link's coding headers include it, and only implementation files include those.
set(json_coding_headers CompanionJSONCoding.h CompanionRecordsJSON.h)
file(GLOB_RECURSE headers ${ROOT}/src/*.h)
foreach(f IN LISTS headers)
  get_filename_component(name ${f} NAME)
  if(name IN_LIST json_coding_headers)
    continue()
  endif()
  file(STRINGS ${f} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](nlohmann/|Companion/CompanionJSONCoding\\.h|Companion/CompanionRecordsJSON\\.h)")
  if(hits)
    list(APPEND failures "${f} brings the JSON library into a header: ${hits}")
  endif()
endforeach()

# One line per library target: folder|target|Qt libraries it reaches through its links.
if(CLOSURE AND EXISTS ${CLOSURE})
  file(STRINGS ${CLOSURE} lines)
  foreach(line IN LISTS lines)
    string(REPLACE "|" ";" fields "${line}")
    list(LENGTH fields count)
    if(count LESS 2)
      continue()
    endif()
    list(GET fields 0 folder)
    list(GET fields 1 target)
    set(qt "")
    if(count GREATER 2)
      list(GET fields 2 qt)
    endif()
    if(folder IN_LIST qt_free AND NOT qt STREQUAL "")
      list(APPEND failures "${target} (src/${folder}) links Qt: ${qt}")
    endif()
    if(folder STREQUAL "platform")
      string(REGEX REPLACE "Qt6?::(Core|Network|Platform)(,|$)" "" beyond "${qt}")
      if(NOT beyond STREQUAL "")
        list(APPEND failures "${target} (src/platform) links more than QtCore and QtNetwork: ${qt}")
      endif()
    endif()
    if(folder IN_LIST no_widgets AND qt MATCHES "Widgets")
      list(APPEND failures "${target} (src/${folder}) links QtWidgets: ${qt}")
    endif()
  endforeach()
else()
  list(APPEND failures "the link closure file is missing: ${CLOSURE}")
endif()

if(failures)
  string(REPLACE ";" "\n" failures "${failures}")
  message(FATAL_ERROR "Layering broken:\n${failures}")
endif()
