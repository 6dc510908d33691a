# widl, the IDL compiler, run at build time. Generated files go to the build tree only.
include_guard(GLOBAL)

if(NOT VYX_WIDL)
  message(FATAL_ERROR "VYX_WIDL is not set: configure with one of cmake/toolchain-*.cmake")
endif()
find_program(VYX_WIDL_EXECUTABLE NAMES ${VYX_WIDL} REQUIRED)

# The Windows IDL files (oaidl.idl, ocidl.idl, ...) come from Wine's development package;
# mingw-w64 ships only the headers made from them. stdole2.tlb (for importlib) is Wine's.
set(VYX_WINE_IDLDIR /usr/include/wine/wine/windows CACHE PATH "Folder of Wine's Windows .idl files")
if(NOT EXISTS "${VYX_WINE_IDLDIR}/oaidl.idl")
  message(FATAL_ERROR "oaidl.idl not found in VYX_WINE_IDLDIR='${VYX_WINE_IDLDIR}' (install libwine-dev)")
endif()
if(NOT EXISTS "${VYX_WINE_LIBDIR}/stdole2.tlb")
  message(FATAL_ERROR "stdole2.tlb not found in VYX_WINE_LIBDIR='${VYX_WINE_LIBDIR}'")
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(VYX_WIDL_TARGET --win64)
else()
  set(VYX_WIDL_TARGET --win32)
endif()

# vyx_widl(file.idl OUTDIR dir [HEADER name] [IID name] [TLB name] [PROXY name]
#          [INCLUDES dirs...] [DEFINES names...] [DEPENDS files...])
# One widl run over file.idl that writes the named outputs into dir. PROXY is the proxy/stub
# code in the interpreted form (-Oif): the default form needs Wine's own exception header.
function(vyx_widl idl)
  cmake_parse_arguments(A "" "OUTDIR;HEADER;IID;TLB;PROXY" "INCLUDES;DEFINES;DEPENDS" ${ARGN})
  if(NOT A_OUTDIR)
    message(FATAL_ERROR "vyx_widl(${idl}): OUTDIR is required")
  endif()
  set(args ${VYX_WIDL_TARGET} -I${VYX_WINE_IDLDIR} -L${VYX_WINE_LIBDIR})
  foreach(dir ${A_INCLUDES})
    list(APPEND args -I${dir})
  endforeach()
  foreach(def ${A_DEFINES})
    list(APPEND args -D${def})
  endforeach()
  set(outputs)
  if(A_HEADER)
    list(APPEND args -h -H ${A_OUTDIR}/${A_HEADER})
    list(APPEND outputs ${A_OUTDIR}/${A_HEADER})
  endif()
  if(A_IID)
    list(APPEND args -u -U ${A_OUTDIR}/${A_IID})
    list(APPEND outputs ${A_OUTDIR}/${A_IID})
  endif()
  if(A_TLB)
    list(APPEND args -t -T ${A_OUTDIR}/${A_TLB})
    list(APPEND outputs ${A_OUTDIR}/${A_TLB})
  endif()
  if(A_PROXY)
    list(APPEND args -Oif -p -P ${A_OUTDIR}/${A_PROXY})
    list(APPEND outputs ${A_OUTDIR}/${A_PROXY})
  endif()
  if(NOT outputs)
    message(FATAL_ERROR "vyx_widl(${idl}): no output named")
  endif()
  get_filename_component(name ${idl} NAME)
  set(names)
  foreach(out ${outputs})
    get_filename_component(n ${out} NAME)
    list(APPEND names ${n})
  endforeach()
  string(REPLACE ";" " " names "${names}")
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${A_OUTDIR}
    COMMAND ${VYX_WIDL_EXECUTABLE} ${args} ${idl}
    DEPENDS ${idl} ${A_DEPENDS}
    COMMENT "widl ${name}: ${names}"
    VERBATIM)
endfunction()

# vyx_widl_dlldata(OUTPUT file NAMES names...): the proxy/stub library's list of proxy files
# (one name per IDL file whose proxy code it links, the IDL file's name without extension).
function(vyx_widl_dlldata)
  cmake_parse_arguments(A "" "OUTPUT" "NAMES" ${ARGN})
  get_filename_component(dir ${A_OUTPUT} DIRECTORY)
  add_custom_command(
    OUTPUT ${A_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${VYX_WIDL_EXECUTABLE} --dlldata-only -o ${A_OUTPUT} ${A_NAMES}
    COMMENT "widl dlldata: ${A_NAMES}"
    VERBATIM)
endfunction()
