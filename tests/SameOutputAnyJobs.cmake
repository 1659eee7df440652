# Runs `check` and `compare` of TOOL over a tree of many languages, built in
# WORK from the compare fixtures (FIXTURES), once on one thread and once on
# eight, in every output format, and fails unless both print the same bytes
# and end with the same status: the files are read in parallel, but their
# results are written in order.
file(REMOVE_RECURSE "${WORK}")
file(COPY "${FIXTURES}/en" DESTINATION "${WORK}")
# Tags of different plural rules, each a copy of a fixture language, so that
# every language has problems of its own to report.
set(languages ja ru de fr pl ar ko cs it zh uk he cy ga lt)
set(source ja)
foreach(language IN LISTS languages)
  file(COPY "${FIXTURES}/${source}/" DESTINATION "${WORK}/${language}")
  if(source STREQUAL "ja")
    set(source ru)
  else()
    set(source ja)
  endif()
endforeach()
file(COPY "${FIXTURES}/en/" DESTINATION "${WORK}/pt-BR")
file(WRITE "${WORK}/pt-BR/Broken.localize" "<L>\n<Entries>\n<S Id=\"x\">1</T>\n</Entries></L>")

# One command line each, its arguments separated by "|".
set(runs
  "check"
  "check|--format|json"
  "compare|-r|en"
  "compare|-r|en|--format|json"
  "compare|-r|en|--format|html"
  "compare|-r|en|ja|ru|pt-BR|--identical")
foreach(line IN LISTS runs)
  string(REPLACE "|" " " shown "${line}")
  string(REPLACE "|" ";" run "${line}")
  set(outputs "")
  foreach(jobs 1 8)
    execute_process(COMMAND ${TOOL} ${run} --dir "${WORK}" --jobs ${jobs}
                    RESULT_VARIABLE status_${jobs} OUTPUT_VARIABLE out_${jobs}
                    ERROR_VARIABLE err_${jobs})
    if(NOT status_${jobs} MATCHES "^[01]$")
      message(FATAL_ERROR "${shown} --jobs ${jobs}: status ${status_${jobs}}\n${err_${jobs}}")
    endif()
  endforeach()
  if(out_1 STREQUAL "")
    message(FATAL_ERROR "${shown}: printed nothing")
  endif()
  if(NOT out_1 STREQUAL out_8 OR NOT status_1 STREQUAL status_8 OR NOT err_1 STREQUAL err_8)
    message(FATAL_ERROR "${shown}: --jobs 1 and --jobs 8 differ\n"
                        "status ${status_1} / ${status_8}\n--- 1:\n${out_1}\n--- 8:\n${out_8}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
