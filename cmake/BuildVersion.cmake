# vantel_build_of(DIR OUT): the build number of the checkout in DIR, the count of commits up to it (an integer, so
# later builds compare higher), or "0" when there is no git or no commit to ask; in a build (not a script), the build configures again when that checkout moves to another commit, so
# that the reports never name an older commit than the one built.
function(vantel_build_of dir out)
  set(build "0")
  find_program(VANTEL_GIT git)
  if(VANTEL_GIT)
    execute_process(COMMAND ${VANTEL_GIT} rev-list --count HEAD WORKING_DIRECTORY ${dir}
                    OUTPUT_VARIABLE hash OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0 AND hash MATCHES "^[0-9]+$")
      set(build ${hash})
      if(NOT CMAKE_SCRIPT_MODE_FILE)
        execute_process(COMMAND ${VANTEL_GIT} rev-parse --git-path HEAD WORKING_DIRECTORY ${dir}
                        OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        execute_process(COMMAND ${VANTEL_GIT} symbolic-ref -q HEAD WORKING_DIRECTORY ${dir}
                        OUTPUT_VARIABLE branch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        set(watched ${head})
        if(branch)
          execute_process(COMMAND ${VANTEL_GIT} rev-parse --git-path ${branch} WORKING_DIRECTORY ${dir}
                          OUTPUT_VARIABLE ref OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
          list(APPEND watched ${ref})
        endif()
        foreach(f ${watched})
          get_filename_component(f ${f} ABSOLUTE BASE_DIR ${dir})
          # A file that is missing (a packed branch) would make every build configure again.
          if(EXISTS ${f})
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${f})
          endif()
        endforeach()
      endif()
    endif()
  endif()
  set(${out} ${build} PARENT_SCOPE)
endfunction()
