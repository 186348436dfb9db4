# Fails when a file includes from a layer above its own: platform below
# services (database, search, help), services below shell and cli. Only the
# SQLite adapter in platform includes sqlite3.h.
cmake_minimum_required(VERSION 3.21)

set(upwards_of_platform "shell/" "cli/" "database/" "search/" "help/")
set(upwards_of_services "shell/" "cli/")
set(failures "")

function(check_folder folder)
    file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
    foreach(file ${files})
        file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
        foreach(line ${includes})
            foreach(forbidden ${ARGN})
                string(FIND "${line}" "\"${forbidden}" at)
                if(NOT at EQUAL -1)
                    list(APPEND failures "${file}: ${line}")
                endif()
            endforeach()
            if(NOT folder STREQUAL "platform" AND line MATCHES "sqlite3\\.h")
                list(APPEND failures "${file}: ${line} (only the platform layer talks to SQLite)")
            endif()
        endforeach()
    endforeach()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

check_folder(platform ${upwards_of_platform})
foreach(services database search help)
    check_folder(${services} ${upwards_of_services})
endforeach()
check_folder(shell "cli/")
check_folder(cli "shell/")

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "Includes that cross the layers:\n  ${text}")
endif()
