# TinyXML 2.6.2 from Debian's source package, fetched by scripts/fetch-tinyxml.sh into the build tree.
# Built without TIXML_USE_STL, as the legacy job import expects.
set(VYX_TINYXML_DIR "" CACHE PATH "Unpacked Debian tinyxml source (holds tinyxml.cpp)")
if(NOT VYX_TINYXML_DIR OR NOT EXISTS "${VYX_TINYXML_DIR}/tinyxml.cpp")
  message(FATAL_ERROR "TinyXML source not found (VYX_TINYXML_DIR='${VYX_TINYXML_DIR}'); run scripts/fetch-tinyxml.sh")
endif()
add_library(tinyxml STATIC
  ${VYX_TINYXML_DIR}/tinyxml.cpp
  ${VYX_TINYXML_DIR}/tinyxmlparser.cpp
  ${VYX_TINYXML_DIR}/tinyxmlerror.cpp
  ${VYX_TINYXML_DIR}/tinystr.cpp)
target_include_directories(tinyxml SYSTEM PUBLIC ${VYX_TINYXML_DIR})
target_compile_options(tinyxml PRIVATE -w)
