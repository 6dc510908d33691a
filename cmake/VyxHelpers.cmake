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
