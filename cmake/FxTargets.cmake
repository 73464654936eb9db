# Compiler settings and the functions that turn the framework and one effect
# into the targets of each tree.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# Reproducible floating point: no fused multiply-add, SSE2 arithmetic on i686.
add_compile_options(-Wall -Wextra -ffp-contract=off)
if(EMSCRIPTEN)
  # The SSE2 kernels and fast paths on WebAssembly SIMD.
  add_compile_options(-msimd128 -msse2)
  set(FX_SANITIZE "")
elseif(WIN32)
  add_compile_options(-msse2 -mfpmath=sse)
  add_link_options(-static-libgcc -static-libstdc++ -static)
  set(FX_SANITIZE "")
else()
  set(FX_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
endif()
if(FX_LIBFUZZER)
  # Coverage for the fuzzer in every object, not only in the fuzz target.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Units named *_avx2.cpp hold the code that runs only where the machine has
# AVX2 (chosen at run time, framework/kernelpath.h): compiled for it, and
# still without fused multiply-add. Nothing else is.
function(fx_avx2_sources)
  foreach(source ${ARGN})
    if(source MATCHES "_avx2\\.cpp$")
      set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS -mavx2 -mno-fma)
    endif()
  endforeach()
endfunction()

# Native objects that tests use are built with the sanitizers; benchmarks use
# a second, plain set of the same sources.
function(fx_objects name)
  fx_avx2_sources(${ARGN})
  add_library(${name} OBJECT ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/framework ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT WIN32 AND NOT EMSCRIPTEN)
    target_compile_options(${name} PUBLIC ${FX_SANITIZE})
    target_link_options(${name} PUBLIC ${FX_SANITIZE})
    add_library(${name}_plain OBJECT ${ARGN})
    target_include_directories(${name}_plain PUBLIC ${PROJECT_SOURCE_DIR}/framework ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_options(${name}_plain PRIVATE -O2)
    # The LV2 modules are built from these too.
    set_target_properties(${name}_plain PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
endfunction()

# One plug-in: the framework with exactly one effect, its module-definition
# file and its resources.
function(fx_plugin library effect_objects)
  if(NOT WIN32)
    return()
  endif()
  set(script ${PROJECT_SOURCE_DIR}/resources/${library}.rc)
  if(NOT EXISTS ${script})
    set(script "")
  endif()
  add_library(${library} SHARED ${PROJECT_SOURCE_DIR}/resources/${library}.def ${script} ${ARGN})
  target_link_libraries(${library} PRIVATE ${effect_objects} fxmath fxframework fxframework_windows)
  # The resource scripts name the bitmaps that tools/artwork draws.
  if(script)
    target_include_directories(${library} PRIVATE ${FX_ARTWORK_DIR})
    add_dependencies(${library} fx_artwork)
    set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS "${FX_ARTWORK_FILES}")
  endif()
  set_target_properties(${library} PROPERTIES PREFIX "" OUTPUT_NAME ${library}
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/plugins)
  target_link_options(${library} PRIVATE -Wl,--enable-stdcall-fixup
                      -Wl,-Map=${PROJECT_BINARY_DIR}/plugins/${library}.map)
  set_property(GLOBAL APPEND PROPERTY FX_PLUGINS ${library})
endfunction()

# One effect: every .cpp of its folder. Files named *_window.cpp hold its
# setup window and build only for the plug-in; *_nowindow.cpp stands in for
# them in builds without windows.
function(fx_effect effect library)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT WIN32)
    list(FILTER sources EXCLUDE REGEX "_window\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_nowindow\\.cpp$")
  endif()
  if(EMSCRIPTEN)
    list(FILTER sources EXCLUDE REGEX "_avx2\\.cpp$")
  endif()
  fx_objects(${effect}_effect ${sources})
  fx_plugin(${library} ${effect}_effect)
  set_property(GLOBAL PROPERTY FX_LIBRARY_OF_${effect} ${library})
  # The parameter table and its presets alone, for fxrack and its tests.
  fx_objects(${effect}_params ${CMAKE_CURRENT_SOURCE_DIR}/${effect}_params.cpp
             ${CMAKE_CURRENT_SOURCE_DIR}/${effect}_presets.cpp)
endfunction()
