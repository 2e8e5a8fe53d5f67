# Read by CTest after the builder's discovered tests (see CMakeLists.txt).
#
# A solve test is named ".../Solve.<...>/Men<m>Pawns<p>_<material>". A move
# out of a material takes a man or turns a pawn into a piece, so a layer's
# solves look only into layers of fewer men, or of as many men and fewer
# pawns: each solve waits for those layers, and sets up the fixture
# solved_Men<m>Pawns<p> for the tests that read its layer.

set(vmz_solve_layer_pattern "/Men([0-9]+)Pawns([0-9]+)_[A-Za-z]+$")

function(vmz_schedule_solves tests)
  set(layers "")
  foreach(test IN LISTS tests)
    if(test MATCHES "${vmz_solve_layer_pattern}")
      list(APPEND layers "${CMAKE_MATCH_1};${CMAKE_MATCH_2}")
    endif()
  endforeach()
  foreach(test IN LISTS tests)
    if(NOT test MATCHES "${vmz_solve_layer_pattern}")
      continue()
    endif()
    set(men ${CMAKE_MATCH_1})
    set(pawns ${CMAKE_MATCH_2})
    set(required solved_store)
    set(index 0)
    list(LENGTH layers count)
    while(index LESS count)
      list(GET layers ${index} other_men)
      math(EXPR next "${index} + 1")
      list(GET layers ${next} other_pawns)
      math(EXPR index "${index} + 2")
      if(other_men LESS men OR (other_men EQUAL men AND other_pawns LESS pawns))
        list(APPEND required solved_Men${other_men}Pawns${other_pawns})
      endif()
    endwhile()
    list(REMOVE_DUPLICATES required)
    set_tests_properties("${test}" PROPERTIES FIXTURES_SETUP "solved_Men${men}Pawns${pawns}"
                         FIXTURES_REQUIRED "${required}")
  endforeach()
endfunction()

# The readers of a program: a case named after a layer waits for that
# layer's solves (and so for those before it), any other for `layer`.
function(vmz_schedule_readers tests layer)
  foreach(test IN LISTS tests)
    if(test MATCHES "${vmz_solve_layer_pattern}")
      set(needed "solved_Men${CMAKE_MATCH_1}Pawns${CMAKE_MATCH_2}")
    elseif(layer)
      set(needed "solved_${layer}")
    else()
      continue()
    endif()
    set_tests_properties("${test}" PROPERTIES FIXTURES_REQUIRED "solved_store;${needed}")
  endforeach()
endfunction()
