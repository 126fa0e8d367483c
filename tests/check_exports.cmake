# Fails unless the shared library LIBRARY defines exactly the dynamic symbols
# Linkage and ImportTable.
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm could not read ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^ \n]+\n" names "${symbols}")
list(TRANSFORM names STRIP)
list(SORT names)
if(NOT names STREQUAL "ImportTable;Linkage")
  message(FATAL_ERROR "${LIBRARY} exports [${names}], expected exactly ImportTable and Linkage")
endif()
