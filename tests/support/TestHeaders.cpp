// The translation unit that compiles the test programs' common headers once (tests/CMakeLists.txt).
