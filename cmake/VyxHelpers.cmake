# vyx_static_library(name DIR dir [LIBS ...]): a static library made of every source under dir.
function(vyx_static_library name)
  cmake_parse_arguments(A "" "DIR" "LIBS;PUBLIC_INCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.c)
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  if(A_PUBLIC_INCLUDE)
    target_include_directories(${name} PUBLIC ${A_PUBLIC_INCLUDE})
  endif()
endfunction()

# The program folder: every program, library, language library and proxy library of the product
# lies in ${VYX_PROGRAM_DIR} as it is installed side by side (the imaging tool in its "DR" folder
# below it), so programs find each other by full path and the tests and the run script start
# them as a user does. The target vyx_programs builds everything that lies there.
set(VYX_PROGRAM_DIR ${CMAKE_BINARY_DIR}/program)
if(NOT TARGET vyx_programs)
  add_custom_target(vyx_programs ALL)
endif()

# vyx_installed(target... [SUBDIR dir]): the targets' programs and libraries go to the program
# folder (or a folder below it; an empty dir is the program folder itself).
function(vyx_installed)
  cmake_parse_arguments(A "" "SUBDIR" "" ${ARGN})
  set(dir ${VYX_PROGRAM_DIR})
  if(A_SUBDIR)
    set(dir ${VYX_PROGRAM_DIR}/${A_SUBDIR})
  endif()
  foreach(t ${A_UNPARSED_ARGUMENTS})
    set_target_properties(${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})
    add_dependencies(vyx_programs ${t})
  endforeach()
endfunction()

# vyx_area_library(name DIR dir [EXCLUDE subdir...] [LIBS ...]): the static library of one area
# of a program, made of every source below dir except the excluded folders (which are targets of
# their own). An area that has no sources yet is an interface target with the same links, so
# that the program and the tests link it already; it becomes a static library with its first
# source file.
function(vyx_area_library name)
  cmake_parse_arguments(A "" "DIR" "EXCLUDE;LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  foreach(x ${A_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "^${A_DIR}/${x}/")
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${A_DIR})
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${A_DIR})
    target_link_libraries(${name} INTERFACE ${A_LIBS})
  endif()
endfunction()

# vyx_program(name DIR dir LIBS ... [SUBDIR dir] [OUTPUT_NAME file]): the thin program target of
# a program: its application object and its own resources (every .cpp and .rc of dir), linked
# with the program's libraries, in the program folder. The program is built once dir holds its
# application object (a .cpp file); until then there is no program to start.
function(vyx_program name)
  cmake_parse_arguments(A "" "DIR;SUBDIR;OUTPUT_NAME" "LIBS" ${ARGN})
  file(GLOB code CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  if(NOT code)
    message(STATUS "${name}: no application object in ${A_DIR} yet, the program is not built")
    return()
  endif()
  file(GLOB rc CONFIGURE_DEPENDS ${A_DIR}/*.rc)
  add_executable(${name} WIN32 ${code} ${rc})
  target_include_directories(${name} PRIVATE ${A_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  if(A_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME})
  endif()
  vyx_installed(${name} SUBDIR ${A_SUBDIR})
endfunction()

# vyx_delay_loaded(dll...): for each system library named (as for target_link_libraries: secur32
# for Secur32.dll), the target vyx_delay_loaded_<dll>, which links the DLL's functions so that the
# DLL is loaded at the first call of one of them instead of at the program's start. A library
# that uses a system DLL only for some of its work (a remote store, a mail, a dialog) links it
# this way: a program that never does that work never loads the DLL, nor what the DLL loads and
# starts in turn. The import library is binutils' delay-load form (dlltool --output-delaylib)
# of the functions in the toolchain's own import library of that DLL; mingw-w64's runtime loads
# the DLL at the first call (__delayLoadHelper2). The DLL's data exports, and whatever else the
# toolchain's library holds, still come from that library, which is linked after it.
function(vyx_delay_loaded)
  foreach(dll ${ARGN})
    set(target vyx_delay_loaded_${dll})
    if(TARGET ${target})
      continue()
    endif()
    execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=lib${dll}.a
      OUTPUT_VARIABLE implib OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${implib}" OR NOT EXISTS "${implib}")
      message(FATAL_ERROR "vyx_delay_loaded: the toolchain has no import library lib${dll}.a")
    endif()
    set(dir ${CMAKE_BINARY_DIR}/delay-loaded)
    set(out ${dir}/lib${dll}.a)
    if(NOT EXISTS ${out} OR ${implib} IS_NEWER_THAN ${out} OR ${CMAKE_CURRENT_FUNCTION_LIST_FILE} IS_NEWER_THAN ${out})
      # A function has its call stub (T) beside its import address (I __imp_); a data export only
      # the address.
      execute_process(COMMAND ${CMAKE_NM} ${implib} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "vyx_delay_loaded: ${CMAKE_NM} could not read ${implib}")
      endif()
      string(REGEX MATCHALL " T [^\r\n]+" stubs "${symbols}")
      string(REGEX MATCHALL " I __imp_[^\r\n]+" imports "${symbols}")
      list(TRANSFORM stubs REPLACE "^ T " "")
      list(TRANSFORM imports REPLACE "^ I __imp_" "")
      set(def "LIBRARY ${dll}.dll\nEXPORTS\n")
      set(count 0)
      foreach(name ${imports})
        list(FIND stubs "${name}" at)
        if(at LESS 0)
          continue()
        endif()
        # 32-bit symbols carry the C prefix underscore, which the module definition leaves out.
        # (one underscore only: string(REGEX REPLACE "^_") would take every leading one).
        if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND name MATCHES "^_")
          string(SUBSTRING "${name}" 1 -1 name)
        endif()
        string(APPEND def "  ${name}\n")
        math(EXPR count "${count} + 1")
      endforeach()
      if(count EQUAL 0)
        message(FATAL_ERROR "vyx_delay_loaded: no functions found in ${implib}")
      endif()
      file(WRITE ${dir}/${dll}.def "${def}")
      set(kill_at)
      if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(kill_at --kill-at)
      endif()
      execute_process(COMMAND ${CMAKE_DLLTOOL} ${kill_at} --input-def ${dir}/${dll}.def --dllname ${dll}.dll
        --output-delaylib ${out} RESULT_VARIABLE rc ERROR_VARIABLE err)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "vyx_delay_loaded: ${CMAKE_DLLTOOL} failed for ${dll}: ${err}")
      endif()
    endif()
    add_library(${target} STATIC IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${out} INTERFACE_LINK_LIBRARIES ${dll})
  endforeach()
endfunction()
