# Warnings for the project's own targets; errors too when TESSAMERE_WERROR is on.
function(tessamere_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${TESSAMERE_WERROR}>:/WX>)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
            $<$<BOOL:${TESSAMERE_WERROR}>:-Werror>)
    endif()
endfunction()
