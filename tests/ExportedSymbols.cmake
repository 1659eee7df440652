# Checks that LIBRARY's dynamic symbol table defines exactly the library's
# interface: every expected function is there, and nothing else of ours is.
# The interface is libOrvLocalizationXml's unless EXPECTED names another.
execute_process(COMMAND ${NM} -D --defined-only --demangle ${LIBRARY}
  OUTPUT_VARIABLE table RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()

set(expected
  "orv::format::localization::XmlDocument::read("
  "orv::format::localization::XmlDocument::getString("
  "orv::format::localization::XmlDocument::size()"
  "orv::format::localization::XmlDocument::entries()"
  "orv::format::localization::xmlFileDefaultConstruct("
  "orv::resource::localization::Admin::getStringBase("
  "orv::resource::localization::details::localizationPathCallback()"
  "orv::resource::localization::details::localizationPathCallbackSet(")
# Another library's interface: EXPECTED, its prefixes separated by "|".
if(DEFINED EXPECTED)
  string(REPLACE "|" ";" expected "${EXPECTED}")
endif()

string(REPLACE "\n" ";" lines "${table}")
set(ours "")
foreach(line IN LISTS lines)
  # "<address> <type> <name>"; only code and data of this project count.
  if(line MATCHES "^[0-9a-f]+ [A-Za-z] (.*)$")
    string(REPLACE "[abi:cxx11]" "" name "${CMAKE_MATCH_1}")
    if(name MATCHES "^(orv::|vtable for orv::|typeinfo for orv::|typeinfo name for orv::|VTT for orv::|guard variable for orv::)")
      list(APPEND ours "${name}")
    endif()
  endif()
endforeach()

foreach(want IN LISTS expected)
  set(found FALSE)
  foreach(name IN LISTS ours)
    string(FIND "${name}" "${want}" at)
    if(at EQUAL 0)
      set(found TRUE)
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "not exported: ${want}\nexported:\n${table}")
  endif()
endforeach()

foreach(name IN LISTS ours)
  set(allowed FALSE)
  foreach(want IN LISTS expected)
    string(FIND "${name}" "${want}" at)
    if(at EQUAL 0)
      set(allowed TRUE)
    endif()
  endforeach()
  if(NOT allowed)
    message(FATAL_ERROR "exported but not part of the interface: ${name}")
  endif()
endforeach()
list(LENGTH ours count)
message(STATUS "${count} exported symbols, as expected")
