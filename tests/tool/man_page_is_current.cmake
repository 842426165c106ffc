# Makes orndal(1) again and compares it with docs/man/orndal.1, so that a help
# text changed without the page, or the page edited by hand, fails here.
# -DGENERATOR= -DTEMPLATE= -DCOMMITTED= -DMADE=
execute_process(COMMAND ${GENERATOR} ${TEMPLATE} ${MADE} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "orndal_man_page could not make the page")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMMITTED} ${MADE} RESULT_VARIABLE differs)
if(differs)
  execute_process(COMMAND diff -u ${COMMITTED} ${MADE})
  message(FATAL_ERROR "docs/man/orndal.1 is not the page that docs/man/orndal.1.in and the help texts make "
                      "(the differences above); write it again with\n"
                      "  cmake --build --preset default --target orndal_man_page_update")
endif()
