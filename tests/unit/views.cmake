# The host tests cannot include the kernel's headers (they clash with the C
# library's), so each area declares what it calls in a view header of its
# own. These two helpers keep the views from drifting from the kernel:
#
# kconsts.h: the constants the views use, generated from the kernel's own
#   headers (tests/host/view/kconsts.cpp, scripts/host-consts.py); a view
#   includes it instead of typing values out.
#
# norva_view_check(AREA SOURCES...): kernel-side sources of the area, each
#   including the kernel's headers and then the area's view with
#   NORVA_VIEW_CHECK defined (the view leaves out its C library headers).
#   A view's prototype that differs from the kernel's in a parameter or the
#   return type declares a second C function of that name, which the
#   compiler rejects, so the area does not build. Checked by hand: with
#   `int ksize(const void *p);` in tests/unit/mm_slab/slab_view.h, building
#   mm_slab stops at view_check.cpp with "conflicting declaration of C
#   function".
#   A view that restates a kernel structure leaves it out under
#   NORVA_VIEW_CHECK (its prototypes then name the kernel's type) and gives
#   it under NORVA_VIEW_TYPES alone, so that the check can include the view
#   a second time inside namespace view and compare each member's offset
#   and size with the kernel's (tests/host/view/same_layout.h).
set(NORVA_KCONSTS_DIR ${CMAKE_BINARY_DIR}/include)
list(TRANSFORM NORVA_KINCLUDES PREPEND -I OUTPUT_VARIABLE NORVA_KINCLUDE_FLAGS)
add_custom_command(OUTPUT ${NORVA_KCONSTS_DIR}/kconsts.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${NORVA_KCONSTS_DIR}
  COMMAND ${CMAKE_CXX_COMPILER} -m32 -funsigned-char ${NORVA_KFLAGS} ${NORVA_KINCLUDE_FLAGS}
          -S ${NORVA_ROOT}/tests/host/view/kconsts.cpp -o ${CMAKE_BINARY_DIR}/kconsts.s
  COMMAND python3 ${NORVA_ROOT}/scripts/host-consts.py ${CMAKE_BINARY_DIR}/kconsts.s
          ${NORVA_KCONSTS_DIR}/kconsts.h
  DEPENDS ${NORVA_ROOT}/tests/host/view/kconsts.cpp ${NORVA_ROOT}/scripts/host-consts.py
  IMPLICIT_DEPENDS CXX ${NORVA_ROOT}/tests/host/view/kconsts.cpp
  VERBATIM)
add_custom_target(norva_kconsts DEPENDS ${NORVA_KCONSTS_DIR}/kconsts.h)
# Every test links the doubles, so they are built after the header exists.
add_dependencies(norva_doubles norva_kconsts)
include_directories(${NORVA_KCONSTS_DIR})

function(norva_view_check area)
  list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  add_library(${area}_view OBJECT ${sources})
  target_compile_options(${area}_view PRIVATE ${NORVA_KFLAGS} -DNORVA_VIEW_CHECK)
  target_include_directories(${area}_view BEFORE PRIVATE ${NORVA_KINCLUDES}
    ${CMAKE_CURRENT_SOURCE_DIR} ${NORVA_ROOT}/tests/host ${NORVA_ROOT})
  add_dependencies(${area} ${area}_view)
endfunction()
